// The player's own slots are known by their seal: one the engine wrote for this player loads as it
// was saved, with no rule or bound made for slots; the same slot handed to another player, changed
// by one byte, or saved again from a stranger's playthrough plays as a stranger's. Moving the
// player's data with the save folder keeps the slots their own.
#include "tests/engine/SharedSlot.h"

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "classes/common/geometry/CPoint.h"
#include "classes/common/graphics/CLayerSet.h"
#include "classes/common/memory/CWorkBudget.h"
#include "classes/common/settings/CDynamicVariables.h"
#include "classes/native/stage/CStage.h"
#include "tests/support/TempDir.h"

namespace vordane::test {
namespace {

namespace fs = std::filesystem;

const char* const kDamaged = "壊れているか種類の違うセーブデータは読み込めません file:";
const char* const kStranger = "このスロットは他所から来たものとして、制限付きで遊びます";

// How the slot reaches the player who loads it.
enum WAY {
    // Saved and loaded by the same player.
    OWN,
    // The slot file alone, copied to this player from another: no seal beside it.
    WITHOUT_SEAL,
    // The slot with its seal, from another player whose key is not this one's.
    OTHER_PLAYER,
    // Changed by one byte after it was saved.
    ONE_BYTE,
    // Loaded once as a stranger's, and saved again from that playthrough.
    SAVED_AGAIN,
    // The player's whole data (key and save folder) moved with the game to other folders.
    MOVED,
};

const char* Name(WAY way)
{
    static const char* const names[] = {"own", "without its seal", "another player's", "changed by one byte",
                                        "saved again by a stranger's playthrough", "moved with the player's data"};
    return names[way];
}

class SlotSealTest : public SharedSlotTest {
protected:
    void SetUp() override
    {
        SharedSlotTest::SetUp();
        UsePlayerData();
        Write("macro.iet", "*greet\n[var name=t.greeted data=1]\n[return]\n"
                           "*gallery\n[var name=\"$'g.cg_' + cg\" data=1]\n[return]\n");
    }

    // The game runs to its first [stop], craft changes it as the slot holds it, and it is saved as
    // "mine"; the slot then reaches the player by the way, and a new run of the game loads it: Load's
    // result.
    bool Hand(WAY way, const std::function<void(CVordane&)>& craft)
    {
        // Each way starts from the player's own folders.
        m_engine.reset();
        m_saveDirectory = m_game->PathOf("save");
        CDynamicVariables* settings = CDynamicVariables::GetInstance();
        settings->SetString("GameDataPath", m_directory);
        settings->SetString("SaveDataPath", m_saveDirectory);
        settings->SetString("PlayerDataPath", m_player->Path());
        for (const char* file : {"slot2.dat", "slot2.dat.seal", "saveg.dat", "system.dat"}) {
            fs::remove(SaveFile(file));
        }
        EXPECT_FALSE(Boot());
        Frame(2000);
        // A note in the slot, which a changed byte may change without damaging anything.
        m_engine->GetVariables()->SetText("f.note", "written by the player");
        craft(*m_engine);
        EXPECT_FALSE(m_engine->GetSaveData()->Save("mine", true));
        const std::string slot = m_saveDirectory + "/mine";
        switch (way) {
        case WITHOUT_SEAL:
            fs::remove(slot + ".seal");
            break;
        case OTHER_PLAYER:
            // The other player's key is not ours: ours is made anew in a folder of our own.
            m_otherPlayer = std::make_unique<TempDir>("other-player");
            CDynamicVariables::GetInstance()->SetString("PlayerDataPath", m_otherPlayer->Path());
            break;
        case ONE_BYTE: {
            std::string bytes = Read("save/mine");
            const std::size_t note = bytes.find("written by the player");
            EXPECT_NE(std::string::npos, note);
            bytes[note] = 'W';
            Write("save/mine", bytes);
            break;
        }
        case SAVED_AGAIN:
            fs::remove(slot + ".seal");
            m_engine.reset();
            EXPECT_FALSE(Boot());
            // A slot refused as a stranger's is not played, and stays as it came.
            if (!m_engine->GetSaveData()->Load("mine")) {
                EXPECT_TRUE(m_engine->IsStrangersPlaythrough());
                EXPECT_FALSE(m_engine->GetSaveData()->Save("mine", true));
            }
            break;
        case MOVED: {
            m_moved = std::make_unique<TempDir>("moved");
            const std::string game = m_moved->PathOf("game");
            const std::string player = m_moved->PathOf("player");
            fs::copy(m_directory, game, fs::copy_options::recursive);
            fs::copy(m_player->Path(), player, fs::copy_options::recursive);
            settings->SetString("GameDataPath", game);
            settings->SetString("SaveDataPath", game + "/save");
            settings->SetString("PlayerDataPath", player);
            m_saveDirectory = game + "/save";
            break;
        }
        default:
            break;
        }
        m_engine.reset();
        EXPECT_FALSE(Boot());
        m_log.clear();
        return m_engine->GetSaveData()->Load("mine");
    }

    bool Own(WAY way) const { return way == OWN || way == MOVED; }
    std::string SaveFile(const std::string& name) const { return m_saveDirectory + "/" + name; }

    std::unique_ptr<TempDir> m_otherPlayer;
    std::unique_ptr<TempDir> m_moved;
};

const WAY kWays[] = {OWN, WITHOUT_SEAL, OTHER_PLAYER, ONE_BYTE, SAVED_AGAIN, MOVED};

// What the player's own game does after a load, beside what the same slot does when it came from
// elsewhere: a save menu and a gallery macro brought back by the load, a big variable appended to,
// and lists past the bounds of a stranger's slot.
TEST_F(SlotSealTest, ThePlayersOwnSlotLoadsAsItWasSavedAndAnyOtherAsAStrangers)
{
    const std::string big(4 * 1024 * 1024, 'x');
    const struct Row {
        const char* what;
        std::function<void(CVordane&)> craft;
        // Whether the load is refused, for the player's own slot and for a stranger's: as damaged,
        // or at a bound of a stranger's lists with that bound's own line.
        bool ownRefused, strangerRefused;
        const char* refusal;
        // What the loaded game did, once its queue ran.
        std::function<bool()> done;
    } rows[] = {
        {"a save menu's button saves where the player chose",
         [](CVordane& e) {
             e.GetVariables()->SetText("f.target", "slot2.dat");
             e.GetCaret().m_queue.push_back(Block("save", {{"file", "$f.target"}}));
         },
         false, false, nullptr, [this] { return fs::exists(SaveFile("slot2.dat")); }},
        {"the gallery macro unlocks its picture",
         [](CVordane& e) {
             e.GetCaret().m_queue.push_back(Block("gallery", {{"cg", "3"}}));
         },
         false, false, nullptr, [this] { return m_engine->GetVariables()->GetText("g.cg_3") == "1"; }},
        {"a 4 MiB variable is appended to",
         [&big](CVordane& e) {
             e.GetVariables()->SetText("f.big", big);
             e.GetCaret().m_queue.push_back(Block("var", {{"name", "f.big"}, {"data", "$f.big + 'y'"}}));
         },
         false, false, nullptr,
         [this, &big] { return m_engine->GetVariables()->GetText("f.big").size() == big.size() + 1; }},
        {"70 macro files",
         [](CVordane& e) {
             for (int n = 1; n < 70; ++n) {
                 e.GetMacroFiles().push_back("m" + std::to_string(n) + ".iet");
             }
             e.GetCaret().m_queue.push_back(Block("greet"));
         },
         false, true, "マクロファイルは64個までのため、それより多いセーブデータは読み込めません file:",
         [this] {
             return m_engine->GetMacroFiles().size() == 70u && m_engine->GetVariables()->GetText("t.greeted") == "1";
         }},
        {"80 character tweens of a message layer",
         [](CVordane& e) {
             e.GetInTweens()[""] = std::vector<CTextLayer::CTweenInfo>(80);
             e.GetCaret().m_queue.push_back(Block("greet"));
         },
         false, true, "文字トゥイーンは一つのリストに64個までのため、それより多いセーブデータは読み込めません file:",
         [this] { return m_engine->GetInTweens()[""].size() == 80u; }},
    };
    for (const Row& row : rows) {
        for (const WAY way : kWays) {
            SCOPED_TRACE(std::string(row.what) + ", the slot " + Name(way));
            const bool refused = Own(way) ? row.ownRefused : row.strangerRefused;
            EXPECT_EQ(refused, Hand(way, row.craft)) << LogText();
            EXPECT_EQ(!refused && !Own(way), m_engine->IsStrangersPlaythrough());
            EXPECT_EQ(refused || Own(way) ? 0u : 1u, LogLinesWith(kStranger).size()) << LogText();
            EXPECT_EQ(refused && row.refusal == nullptr ? 1u : 0u, LogLinesWith(kDamaged).size()) << LogText();
            EXPECT_EQ(refused && row.refusal != nullptr ? 1u : 0u,
                      row.refusal != nullptr ? LogLinesWith(row.refusal).size() : 0u)
                << LogText();
            if (refused) {
                continue;
            }
            RunLoaded();
            EXPECT_EQ(Own(way), row.done()) << LogText();
            // What the player's own game saves is theirs again; what a stranger's saves is not.
            if (fs::exists(SaveFile("slot2.dat"))) {
                EXPECT_EQ(Own(way), fs::exists(SaveFile("slot2.dat.seal")));
            }
        }
    }
}

// The player's own screen comes back whole however often it is loaded and however much it cost to
// make: 300 edits of a layer, replayed at each of ten loads, and more layers than a stranger's slot
// may state. The same slot from elsewhere meets the work and memory bounds of a stranger's.
TEST_F(SlotSealTest, ThePlayersOwnScreenComesBackWholeLoadAfterLoad)
{
    for (const bool own : {true, false}) {
        SCOPED_TRACE(own ? "the player's own slot" : "the slot without its seal");
        m_engine.reset();
        MakeEngine(true);
        ASSERT_FALSE(Boot());
        Frame(2000);
        Tag("lyc", {{"id", "a"}, {"width", "64"}, {"height", "64"}, {"color", "336699"}});
        for (int i = 0; i < 300; ++i) {
            Tag("lyedit", {{"id", "a"}, {"mode", "negative"}});
        }
        for (int i = 0; i < 8; ++i) {
            Tag("lyc", {{"id", "big" + std::to_string(i)}, {"width", "256"}, {"height", "256"}, {"color", "FF0000"}});
        }
        ASSERT_FALSE(m_engine->GetSaveData()->Save("screen", true));
        if (!own) {
            fs::remove(SaveFile("screen.seal"));
        }
        // Far less than the ten replays cost: a stranger's loads run out of it.
        m_engine->GetSaveWork().SetLimits(30 * 64 * 64 * 4 * 3, 0);
        for (int load = 0; load < 10; ++load) {
            SCOPED_TRACE(load);
            m_log.clear();
            ASSERT_FALSE(m_engine->GetSaveData()->Load("screen")) << LogText();
            const std::shared_ptr<CLayerSet> layer = Stage().m_rootLayer->FindChild("a");
            const bool whole = layer && layer->GetImage() &&
                layer->GetImage()->GetPixel(CPoint(5, 5)) == 0xFF336699u;
            if (own) {
                ASSERT_TRUE(whole) << LogText();
                EXPECT_TRUE(LogLinesWith("上限").empty()) << LogText();
            } else if (!whole) {
                break;
            } else {
                ASSERT_LT(load, 9) << "a stranger's ten loads all came back whole";
            }
        }
        // Eight layers of 256 x 256 state more than a bound of 1 MiB: the player's own slot loads them.
        m_engine->GetSaveBudget().SetBound(1024 * 1024);
        m_log.clear();
        EXPECT_EQ(!own, m_engine->GetSaveData()->Load("screen")) << LogText();
        if (own) {
            for (int i = 0; i < 8; ++i) {
                EXPECT_TRUE(Stage().m_rootLayer->FindChild("big" + std::to_string(i))) << i;
            }
        }
    }
}

// The stranger's playthrough lasts until the game loads a sealed slot or starts again.
TEST_F(SlotSealTest, AStrangersPlaythroughEndsWithALoadOfTheOwnSlotOrAReset)
{
    Write("main.iet", "[stop]\n[reset]\n[stop]\n");
    ASSERT_FALSE(Boot());
    Frame(2000);
    ASSERT_FALSE(m_engine->GetSaveData()->Save("own", true));
    ASSERT_FALSE(m_engine->GetSaveData()->Save("other", true));
    fs::remove(SaveFile("other.seal"));
    ASSERT_FALSE(m_engine->GetSaveData()->Load("other"));
    EXPECT_TRUE(m_engine->IsStrangersPlaythrough());
    // Saved from the stranger's playthrough, under any name, the autosave's too: never sealed; and
    // never over the player's own slot.
    for (const char* name : {"fresh", "autosave.dat", "other"}) {
        ASSERT_FALSE(m_engine->GetSaveData()->Save(name, true));
        EXPECT_FALSE(fs::exists(SaveFile(std::string(name) + ".seal"))) << name;
    }
    const std::string own = Read("save/own");
    EXPECT_TRUE(m_engine->GetSaveData()->Save("own", true));
    EXPECT_EQ(own, Read("save/own"));
    EXPECT_TRUE(fs::exists(SaveFile("own.seal")));
    ASSERT_FALSE(m_engine->GetSaveData()->Load("fresh"));
    EXPECT_TRUE(m_engine->IsStrangersPlaythrough()) << "a slot the stranger's playthrough saved";

    // A slot the player saved in their own play takes the game back.
    m_engine.reset();
    ASSERT_FALSE(Boot());
    Frame(2000);
    ASSERT_FALSE(m_engine->GetSaveData()->Save("own", true));
    ASSERT_FALSE(m_engine->GetSaveData()->Load("other"));
    EXPECT_TRUE(m_engine->IsStrangersPlaythrough());
    ASSERT_FALSE(m_engine->GetSaveData()->Load("own"));
    EXPECT_FALSE(m_engine->IsStrangersPlaythrough());

    // And so does the game's own [reset] after a stranger's slot.
    ASSERT_FALSE(m_engine->GetSaveData()->Load("other"));
    ASSERT_TRUE(m_engine->IsStrangersPlaythrough());
    m_engine->SetStatus(CVordane::STATUS_RUN);
    Frame(3000);
    EXPECT_FALSE(m_engine->IsStrangersPlaythrough()) << LogText();
}

// A key that is missing, unreadable or damaged is made again and said so: the slots sealed with the
// one before play as strangers', and those saved from then on are the player's own again.
TEST_F(SlotSealTest, AKeyThatIsLostOrDamagedIsMadeAgainAndEarlierSlotsPlayAsStrangers)
{
    const std::string key = m_player->PathOf("slot-seal.key");
    const struct {
        const char* what;
        std::function<void()> spoil;
    } spoils[] = {
        {"removed", [&] { fs::remove(key); }},
        {"cut short", [&] { fs::resize_file(key, 5); }},
        {"readable by others", [&] { ::chmod(key.c_str(), 0644); }},
        {"a link to another file",
         [&] {
             Write("elsewhere.key", std::string(32, 'k'));
             fs::remove(key);
             fs::create_symlink(m_game->PathOf("elsewhere.key"), key);
         }},
    };
    for (const auto& spoil : spoils) {
        SCOPED_TRACE(spoil.what);
        m_engine.reset();
        ASSERT_FALSE(Boot());
        Frame(2000);
        ASSERT_FALSE(m_engine->GetSaveData()->Save("before", true));
        ASSERT_TRUE(fs::exists(key));
        struct stat status {};
        ASSERT_EQ(0, ::stat(key.c_str(), &status));
        EXPECT_EQ(0600u, status.st_mode & 0777u);
        spoil.spoil();
        m_engine.reset();
        ASSERT_FALSE(Boot());
        m_log.clear();
        ASSERT_FALSE(m_engine->GetSaveData()->Load("before"));
        EXPECT_TRUE(m_engine->IsStrangersPlaythrough());
        EXPECT_EQ(1u, LogLinesWith("プレイヤーの鍵").size()) << LogText();
        EXPECT_FALSE(fs::is_symlink(key));
        ASSERT_FALSE(m_engine->GetSaveData()->Save("after", true));
        ASSERT_FALSE(m_engine->GetSaveData()->Load("after"));
        EXPECT_TRUE(m_engine->IsStrangersPlaythrough()) << "saved in the stranger's playthrough";
        m_engine.reset();
        ASSERT_FALSE(Boot());
        Frame(2000);
        ASSERT_FALSE(m_engine->GetSaveData()->Save("after", true));
        ASSERT_FALSE(m_engine->GetSaveData()->Load("after"));
        EXPECT_FALSE(m_engine->IsStrangersPlaythrough());
    }
    EXPECT_EQ("k" + std::string(31, 'k'), Read("elsewhere.key")) << "the file a link led to is not touched";
}

// A key inside the game or its save folder could be reached by the game's names: none is used, and
// every slot plays as a stranger's.
TEST_F(SlotSealTest, NoKeyIsKeptWhereTheGamesNamesReach)
{
    for (const std::string& folder : {m_directory + "/keys", m_saveDirectory}) {
        SCOPED_TRACE(folder);
        CDynamicVariables::GetInstance()->SetString("PlayerDataPath", folder);
        m_engine.reset();
        ASSERT_FALSE(Boot());
        Frame(2000);
        ASSERT_FALSE(m_engine->GetSaveData()->Save("slot", true));
        EXPECT_FALSE(fs::exists(folder + "/slot-seal.key"));
        EXPECT_FALSE(fs::exists(SaveFile("slot.seal")));
        ASSERT_FALSE(m_engine->GetSaveData()->Load("slot"));
        EXPECT_TRUE(m_engine->IsStrangersPlaythrough());
    }
}

} // namespace
} // namespace vordane::test
