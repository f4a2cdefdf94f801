/*
 * Tests CKeyConfig, which maps action numbers to sets of codes and answers down and decide queries
 * through the CInput instance from InputFixture. Key presses are SDL events that count only after
 * Frame polls at a given time, while OnWheel queues a notch directly. 136 and 137 are the codes
 * these tests bind to the wheel, and a wheel query consumes the notch it sees. Save and Load go
 * through CSerializer, where field 1 holds the key bindings as a map of int to set of int.
 */
#include "tests/native_input/InputFixture.h"

#include <map>
#include <set>

#include "classes/common/archive/CMemory.h"
#include "classes/common/archive/CSerializer.h"
#include "classes/native/input/CKeyConfig.h"

namespace vordane::test {
namespace {

// Action numbers given to Assign and to the queries.
constexpr int kDecide = 1;
constexpr int kCancel = 2;
constexpr int kBackLog = 4;

using Bindings = std::map<int32_t, std::set<int32_t>>;

class KeyConfigTest : public InputTest {
protected:
    // Writes the bindings into a fresh archive and returns its buffer.
    static std::shared_ptr<CMemory> Save(CKeyConfig& config)
    {
        CSerializer archive;
        config.SaveBindings(&archive);
        return archive.GetBuffer();
    }

    // The result of Open is ignored, so even a damaged buffer reaches LoadBindings; the damage
    // test depends on this.
    static void Load(CKeyConfig& config, const std::shared_ptr<CMemory>& buffer)
    {
        CSerializer archive;
        archive.Open(buffer);
        config.LoadBindings(&archive);
    }
};

TEST_F(KeyConfigTest, UnboundActionsAnswerFalseWithoutAskingTheInput)
{
    CKeyConfig config;
    // A queued notch shows that queries on an action with no bindings never reach CInput.
    m_input->OnWheel(true);
    EXPECT_FALSE(config.IsDown(kDecide));
    EXPECT_FALSE(config.IsDecide(kDecide));
    EXPECT_FALSE(config.IsDecideAnyKey(kDecide));
    EXPECT_TRUE(m_input->IsDown(CInput::kWheelUp)) << "the pending notch was not consumed";
}

TEST_F(KeyConfigTest, WithoutAnInputServiceEveryQueryIsFalse)
{
    // With no CInput instance, queries must answer false even when bindings exist.
    CInput::ReleaseInstance();
    m_input = nullptr;
    CKeyConfig config;
    config.Assign(kDecide, 13);
    config.Assign(kDecide, 136);
    EXPECT_FALSE(config.IsDown(kDecide));
    EXPECT_FALSE(config.IsDecide(kDecide));
}

TEST_F(KeyConfigTest, AltEnterIsNoDecision)
{
    CKeyConfig config;
    // Code 1 is the left button and 13 is Enter; assigning the same code twice leaves a single
    // binding.
    config.Assign(kDecide, 1);
    config.Assign(kDecide, 13);
    config.Assign(kDecide, 13);  // twice is once

    struct Step {
        SDL_Scancode key;  // pressed before the frame, released after it
        bool withAlt;
        bool click;
        bool decides;
    };
    // With Alt held, Enter alone or with a click is no decision, but a click alone is; keypad
    // Enter decides like Enter. Every step is still down and decides for IsDecideAnyKey.
    const Step steps[] = {
        {SDL_SCANCODE_RETURN, false, false, true},
        {SDL_SCANCODE_RETURN, true, false, false},
        {SDL_SCANCODE_UNKNOWN, true, true, true},    // Alt held, left button clicked
        {SDL_SCANCODE_RETURN, true, true, false},    // the exception holds even with a click
        {SDL_SCANCODE_KP_ENTER, false, false, true},
    };
    uint32_t now = 1000;
    for (const Step& step : steps) {
        // Alt is pressed a frame earlier, so it is already held, not newly pressed, when the
        // step's key arrives.
        if (step.withAlt) {
            Key(SDL_SCANCODE_LALT, true);
            Frame(now += 16);
        }
        if (step.key != SDL_SCANCODE_UNKNOWN) {
            Key(step.key, true);
        }
        if (step.click) {
            Button(SDL_BUTTON_LEFT, true);
        }
        Frame(now += 16);
        EXPECT_EQ(config.IsDecide(kDecide), step.decides) << "step " << (&step - steps);
        EXPECT_TRUE(config.IsDecideAnyKey(kDecide));
        EXPECT_TRUE(config.IsDown(kDecide));
        if (step.key != SDL_SCANCODE_UNKNOWN) {
            Key(step.key, false);
        }
        // Everything is released and two frames pass, so the next step starts with nothing held
        // and no pending release edge.
        Button(SDL_BUTTON_LEFT, false);
        Key(SDL_SCANCODE_LALT, false);
        Frame(now += 16);
        Frame(now += 16);
        EXPECT_FALSE(config.IsDown(kDecide));
    }
}

TEST_F(KeyConfigTest, HeldKeysAreDownButDecideOnlyOnce)
{
    CKeyConfig config;
    config.Assign(kCancel, 27);
    config.Assign(kCancel, 2);
    Key(SDL_SCANCODE_ESCAPE, true);
    Frame(1000);
    // Decide is true on the frame of the press; one frame later the held key is still down but no
    // longer decides.
    EXPECT_TRUE(config.IsDecide(kCancel));
    Frame(1016);
    EXPECT_FALSE(config.IsDecide(kCancel));
    EXPECT_TRUE(config.IsDown(kCancel));
    // An action with nothing bound is never down.
    EXPECT_FALSE(config.IsDown(kDecide));
}

TEST_F(KeyConfigTest, AWheelBindingConsumesTheNotch)
{
    CKeyConfig config;
    config.Assign(kBackLog, 136);
    Wheel(1);
    Pump();
    EXPECT_TRUE(config.IsDecide(kBackLog));
    EXPECT_FALSE(config.IsDecide(kBackLog)) << "the notch was used by the first query";

    // An action bound to both directions takes a pending notch of each in one call.
    config.Assign(kBackLog, 137);
    Wheel(1);
    Wheel(-1);
    Pump();
    // One IsDown call took both pending notches, so CInput reports neither direction afterwards.
    EXPECT_TRUE(config.IsDown(kBackLog));
    EXPECT_FALSE(m_input->IsDown(CInput::kWheelUp));
    EXPECT_FALSE(m_input->IsDown(CInput::kWheelDown));
}

TEST_F(KeyConfigTest, UnassignDropsKeysAndWheel)
{
    CKeyConfig config;
    config.Assign(5, 136);
    config.Assign(5, 137);
    config.Assign(5, 32);
    // Unassign drops all three bindings: both wheel codes and Space.
    config.Unassign(5);
    Key(SDL_SCANCODE_SPACE, true);
    Frame(1000);
    m_input->OnWheel(true);
    m_input->OnWheel(false);
    EXPECT_FALSE(config.IsDecide(5));
    EXPECT_FALSE(config.IsDown(5));
    EXPECT_TRUE(m_input->IsDown(CInput::kWheelUp)) << "not consumed by an unbound action";

    // Space is still held from frame 1000 with no newer frame, so its press edge is current and
    // the new binding decides at once.
    config.Assign(5, 32);
    EXPECT_TRUE(config.IsDecide(5)) << "a new binding counts at the next query";
}

TEST_F(KeyConfigTest, TheArchiveFormKeepsKeysButNotTheWheel)
{
    CKeyConfig saved;
    saved.Assign(kBackLog, 27);
    saved.Assign(kBackLog, 32);
    saved.Assign(kBackLog, 136);
    const std::shared_ptr<CMemory> buffer = Save(saved);
    ASSERT_NE(buffer, nullptr);

    // Field 1 is the archive's map of int to set of int.
    CSerializer reader;
    ASSERT_FALSE(reader.Open(buffer));
    Bindings stored;
    ASSERT_FALSE(reader.Read(stored, 1));
    // 136 is missing: only key codes are stored.
    EXPECT_EQ(stored, (Bindings{{kBackLog, {27, 32}}}));

    CKeyConfig loaded;
    Load(loaded, buffer);
    // Escape decides; Space held across two frames is then down.
    Key(SDL_SCANCODE_ESCAPE, true);
    Frame(1000);
    EXPECT_TRUE(loaded.IsDecide(kBackLog));
    Key(SDL_SCANCODE_ESCAPE, false);
    Key(SDL_SCANCODE_SPACE, true);
    Frame(1016);
    Frame(1032);
    EXPECT_TRUE(loaded.IsDown(kBackLog));
    // A notch queued with Space released decides nothing, because the loaded config has no wheel
    // binding.
    m_input->OnWheel(true);
    Key(SDL_SCANCODE_SPACE, false);
    Frame(1048);
    Frame(1064);
    EXPECT_FALSE(loaded.IsDecide(kBackLog)) << "the wheel binding is not part of the archive";
}

TEST_F(KeyConfigTest, LoadingReplacesBindingsOnlyWhenTheFieldIsThere)
{
    CKeyConfig config;
    config.Assign(kDecide, 13);
    config.Assign(kCancel, 27);
    config.Assign(kCancel, 136);

    // An archive without field 1 changes nothing.
    CSerializer other;
    // Only field 2 is written, so LoadBindings finds no field 1 and keeps the current bindings.
    other.Write(int32_t{5}, 2);
    Load(config, other.GetBuffer());
    Key(SDL_SCANCODE_RETURN, true);
    Frame(1000);
    EXPECT_TRUE(config.IsDecide(kDecide));

    // One with field 1 drops every binding it lacks; wheel bindings stay.
    CSerializer stored;
    // Field 1 binds Cancel to Space only, so Decide loses Enter; Cancel keeps its wheel binding,
    // and the notch below triggers it.
    stored.Write(Bindings{{kCancel, {32}}}, 1);
    Load(config, stored.GetBuffer());
    EXPECT_FALSE(config.IsDecide(kDecide));
    m_input->OnWheel(true);
    EXPECT_TRUE(config.IsDecide(kCancel));
}

TEST_F(KeyConfigTest, DamagedBindingsKeepTheCurrentOnes)
{
    CKeyConfig saved;
    // Ten keys, 65 to 74, give Decide a set of ten, whose count field is corrupted below.
    for (int key = 65; key < 75; ++key) {
        saved.Assign(kDecide, key);
    }
    saved.Assign(kCancel, 27);
    const std::shared_ptr<CMemory> whole = Save(saved);
    ASSERT_NE(whole, nullptr);

    CKeyConfig config;
    config.Assign(kDecide, 13);
    Key(SDL_SCANCODE_RETURN, true);
    Frame(1000);
    // Every truncation of the archive, and a count made huge.
    for (int32_t size = 0; size < whole->size; ++size) {
        // Every prefix shorter than the whole buffer, including the empty one, must leave the
        // Enter binding in place.
        Load(config, std::make_shared<CMemory>(whole->GetData(), size));
        ASSERT_TRUE(config.IsDecide(kDecide)) << "truncated to " << size;
    }
    // Index (count, id, offset), the map's count, action 1, then the count of its set of ten keys.
    ASSERT_EQ(whole->size, 12 + 4 + (4 + 4 + 40) + (4 + 4 + 4));
    auto corrupt = std::make_shared<CMemory>(whole->GetData(), whole->size);
    // Offset 12 + 4 + 4 + 3 = 23 is the last of the four bytes of the set's count, which starts at
    // offset 20; the count now claims far more keys than the buffer holds.
    corrupt->GetData()[12 + 4 + 4 + 3] = 0x7F;  // that count's high byte
    Load(config, corrupt);
    // The oversized count is treated as damage, and the Enter binding survives.
    EXPECT_TRUE(config.IsDecide(kDecide));
}

} // namespace
} // namespace vordane::test
