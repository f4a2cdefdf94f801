// The player's own slots are known by their seal: one the engine wrote for this player loads as it
// was saved, with no rule or bound made for slots; the same slot handed to another player, changed
// by one byte, or saved again from a stranger's playthrough plays as a stranger's. Moving the
// player's data with the save folder keeps the slots their own.
#include "tests/engine/SharedSlot.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "classes/common/geometry/CPoint.h"
#include "classes/common/graphics/CLayerSet.h"
#include "classes/common/memory/CWorkBudget.h"
#include "classes/common/settings/CDynamicVariables.h"
#include "classes/native/stage/CStage.h"
#include "platform/crypto/KeyedMac.h"
#include "projects/vordane/save/CGuestPlay.h"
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
        case SAVED_AGAIN: {
            // The slot comes without its seal under another name, and its playthrough saves it as
            // "mine": a new slot, as a stranger's playthrough may make.
            const std::string handed = m_saveDirectory + "/handed";
            fs::remove(slot + ".seal");
            fs::rename(slot, handed);
            m_engine.reset();
            EXPECT_FALSE(Boot());
            if (!m_engine->GetSaveData()->Load("handed")) {
                EXPECT_TRUE(m_engine->IsStrangersPlaythrough());
                EXPECT_FALSE(m_engine->GetSaveData()->Save("mine", true));
            } else {
                // A slot refused as a stranger's is not played, and stays as it came.
                fs::rename(handed, slot);
            }
            break;
        }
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
    // Saved from the stranger's playthrough, under any new name, the autosave's too: never sealed as
    // the player's; and never over a slot it did not make, the player's own or the one it came from.
    for (const char* name : {"fresh", "autosave.dat"}) {
        ASSERT_FALSE(m_engine->GetSaveData()->Save(name, true));
        EXPECT_FALSE(m_engine->GetSaveData()->GetSeal().Holds(name)) << name;
    }
    for (const char* name : {"own", "other"}) {
        const std::string before = Read(std::string("save/") + name);
        EXPECT_TRUE(m_engine->GetSaveData()->Save(name, true)) << name;
        EXPECT_EQ(before, Read(std::string("save/") + name)) << name;
    }
    EXPECT_TRUE(m_engine->GetSaveData()->GetSeal().Holds("own"));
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
    const std::string key = m_player->PathOf(CSlotSeal::kKeyFile);
    const struct {
        const char* what;
        std::function<void()> spoil;
    } spoils[] = {
        // The copy made at the former name for an earlier engine would be taken over.
        {"removed with its copy at the former name",
         [&] {
             fs::remove(key);
             fs::remove(m_player->PathOf(CSlotSeal::kFormerKeyFile));
         }},
        {"cut short", [&] { fs::resize_file(key, 5); }},
        {"readable by others, kept aside", [&] { ::chmod(key.c_str(), 0644); }},
        {"the bare 32 bytes that engines before the key file's header wrote",
         [&] { std::ofstream(key, std::ios::binary | std::ios::trunc) << std::string(32, '\x5a'); }},
        {"a memo of the game's written over it",
         [&] { std::ofstream(key, std::ios::binary | std::ios::trunc) << "memo of day 1, 32 bytes long...."; }},
        {"a link to another file",
         [&] {
             Write("elsewhere.key", std::string(32, 'k'));
             fs::remove(key);
             fs::create_symlink(m_game->PathOf("elsewhere.key"), key);
         }},
    };
    for (const auto& spoil : spoils) {
        SCOPED_TRACE(spoil.what);
        // The stranger's playthrough below saves "after" as a new slot: the one the player saved at
        // the spoil before is not its own to write over.
        fs::remove(SaveFile("after"));
        fs::remove(SaveFile("after.seal"));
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
        // A key open to others is not lost: the log names where it was kept, readable by its owner.
        const bool keptAside = std::string(spoil.what).find("kept aside") != std::string::npos;
        EXPECT_EQ(keptAside, fs::exists(key + ".old"));
        if (keptAside) {
            EXPECT_EQ(1u, LogLinesWith(std::string(CSlotSeal::kKeyFile) + "->" + CSlotSeal::kKeyFile + ".old").size())
                << LogText();
            struct stat aside {};
            ASSERT_EQ(0, ::stat((key + ".old").c_str(), &aside));
            EXPECT_EQ(0600u, aside.st_mode & 0777u);
            fs::remove(key + ".old");
        }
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

// The key keeps a name of its own beside the one earlier engines kept theirs under. A key of today's
// form found there (written by the engine before this one) is taken over, so the slots it sealed stay
// the player's own; the earlier form (a bare key) stays as it is, its slots a stranger's here. The
// file at the former name is never changed, by saves, loads or any number of switches to an earlier
// engine that writes it again: today's key, and the slots it sealed, stay the player's throughout.
TEST_F(SlotSealTest, TheKeyKeepsANameOfItsOwnAndTheEarlierEnginesFileIsNeverChanged)
{
    const std::string key = m_player->PathOf(CSlotSeal::kKeyFile);
    const std::string former = m_player->PathOf(CSlotSeal::kFormerKeyFile);
    const auto mode = [](const std::string& path) {
        struct stat status {};
        EXPECT_EQ(0, ::lstat(path.c_str(), &status)) << path;
        return status.st_mode & 0777u;
    };
    // What the earlier engine leaves at the former name when it runs: its bare key.
    const auto earlierEngineRuns = [&](char fill) {
        std::ofstream(former, std::ios::binary | std::ios::trunc) << std::string(32, fill);
        ::chmod(former.c_str(), 0600);
    };
    // A new run of the game: whether the slot loads as the player's own.
    const auto ownAfterLoad = [this](const std::string& slot) {
        m_engine.reset();
        EXPECT_FALSE(Boot());
        EXPECT_FALSE(m_engine->GetSaveData()->Load(slot)) << LogText();
        return !m_engine->IsStrangersPlaythrough();
    };
    const struct {
        const char* what;
        // Turns the key this engine made into what stands at the former name alone.
        std::function<void()> put;
        bool takenOver;
        const char* told;
    } cases[] = {
        {"today's key, kept there by the engine before this one",
         [&] { fs::rename(key, former); }, true, "以前の名前にあったプレイヤーの鍵を写して使います。 file:"},
        {"today's key there, readable by the group",
         [&] {
             fs::rename(key, former);
             ::chmod(former.c_str(), 0640);
         },
         false, "プレイヤーの鍵がなかったため、新しく作りました。 file:"},
        {"the earlier engine's bare key",
         [&] {
             fs::remove(key);
             earlierEngineRuns('e');
         },
         false, "プレイヤーの鍵がなかったため、新しく作りました。 file:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(key);
        fs::remove(former);
        m_engine.reset();
        ASSERT_FALSE(Boot());
        Frame(2000);
        ASSERT_FALSE(m_engine->GetSaveData()->Save("before", true));
        c.put();
        const std::string formerBytes = m_player->Read(CSlotSeal::kFormerKeyFile);
        const unsigned formerMode = mode(former);
        m_log.clear();
        EXPECT_EQ(c.takenOver, ownAfterLoad("before"));
        EXPECT_EQ(1u, LogLinesWith(c.told).size()) << LogText();
        ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(key)));
        EXPECT_EQ(0600u, mode(key));
        EXPECT_EQ(c.takenOver, formerBytes == m_player->Read(CSlotSeal::kFormerKeyFile) &&
                                   formerBytes == m_player->Read(CSlotSeal::kKeyFile));
        EXPECT_TRUE(formerBytes == m_player->Read(CSlotSeal::kFormerKeyFile));
        EXPECT_EQ(formerMode, mode(former));
        // A slot saved in the player's own play from now on.
        fs::remove(SaveFile("after"));
        m_engine.reset();
        ASSERT_FALSE(Boot());
        Frame(3000);
        ASSERT_FALSE(m_engine->GetSaveData()->Save("after", true));
        const std::string keyBytes = m_player->Read(CSlotSeal::kKeyFile);

        // The player switches between the games of both engines: each run of the earlier one writes
        // its key again, and each run of this one leaves it so and keeps its own.
        for (const char fill : {'1', '2'}) {
            SCOPED_TRACE(std::string("switch ") + fill);
            earlierEngineRuns(fill);
            m_log.clear();
            EXPECT_EQ(c.takenOver, ownAfterLoad("before"));
            EXPECT_TRUE(ownAfterLoad("after"));
            Frame(4000);
            ASSERT_FALSE(m_engine->GetSaveData()->Save("after", true));
            EXPECT_TRUE(LogLinesWith("プレイヤーの鍵").empty()) << LogText();
            EXPECT_EQ(std::string(32, fill), m_player->Read(CSlotSeal::kFormerKeyFile));
            EXPECT_EQ(0600u, mode(former));
            EXPECT_TRUE(keyBytes == m_player->Read(CSlotSeal::kKeyFile));
        }
    }
}

// The player's first game runs this engine, and a game met later ships the earlier one, which reads
// the former name alone. The key made here is written there too (a line at level 2), as a new file
// of the key file's form, owner-only, so that the earlier engine takes the same key rather than make
// its own, and the slots of both stay the player's own. Beside it its twins: what stands at the
// former name (the bare key of an engine before, a link to a file, a link that leads nowhere) stays
// as it is, and the key made here is the player's all the same; and a key of this engine's lost
// while its copy stands there is taken over from it.
TEST_F(SlotSealTest, TheKeyMadeHereIsWrittenForAnEarlierEngineMetLater)
{
    const std::string key = m_player->PathOf(CSlotSeal::kKeyFile);
    const std::string former = m_player->PathOf(CSlotSeal::kFormerKeyFile);
    const char* const written = "以前のエンジンも同じ鍵を使えるよう、以前の名前にも書きました。 file:";
    const auto ownAfterLoad = [this](const std::string& slot) {
        m_engine.reset();
        EXPECT_FALSE(Boot());
        EXPECT_FALSE(m_engine->GetSaveData()->Load(slot)) << LogText();
        return !m_engine->IsStrangersPlaythrough();
    };
    // The first game: no key anywhere.
    fs::remove(key);
    fs::remove(former);
    m_engine.reset();
    m_log.clear();
    ASSERT_FALSE(Boot());
    Frame(2000);
    ASSERT_FALSE(m_engine->GetSaveData()->Save("first", true));
    EXPECT_EQ(1u, LogLinesWith(std::string(written) + former).size()) << LogText();
    ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(former)));
    EXPECT_EQ(m_player->Read(CSlotSeal::kKeyFile), m_player->Read(CSlotSeal::kFormerKeyFile));
    EXPECT_EQ(fs::perms::owner_read | fs::perms::owner_write, fs::symlink_status(former).permissions());
    // The earlier engine takes that key as it reads its own name, and changes nothing.
    platform::MacKey earlier{};
    EXPECT_EQ(platform::KEY_READ, platform::LoadOrMakeKey(m_player->Path(), CSlotSeal::kFormerKeyFile, earlier));
    EXPECT_EQ(m_player->Read(CSlotSeal::kKeyFile).substr(sizeof platform::kKeyFileMagic),
              std::string(reinterpret_cast<const char*>(earlier.data()), earlier.size()));
    m_log.clear();
    EXPECT_TRUE(ownAfterLoad("first"));
    EXPECT_TRUE(LogLinesWith("鍵").empty()) << "a key read writes nothing: " << LogText();

    // The key lost while its copy stands: taken over, the slots stay the player's own.
    fs::remove(key);
    m_log.clear();
    EXPECT_TRUE(ownAfterLoad("first"));
    EXPECT_EQ(1u, LogLinesWith("以前の名前にあったプレイヤーの鍵を写して使います。").size()) << LogText();

    Write("elsewhere.key", "the player's own file");
    const struct {
        const char* what;
        std::function<void()> put;
    } standing[] = {
        {"the bare key of an engine before",
         [&] {
             std::ofstream(former, std::ios::binary) << std::string(32, 'e');
             ::chmod(former.c_str(), 0600);
         }},
        {"a link to a file", [&] { fs::create_symlink(m_game->PathOf("elsewhere.key"), former); }},
        {"a link that leads nowhere", [&] { fs::create_symlink(m_game->PathOf("nowhere.key"), former); }},
    };
    for (const auto& s : standing) {
        SCOPED_TRACE(s.what);
        fs::remove(key);
        fs::remove(former);
        s.put();
        const bool link = fs::is_symlink(former);
        const std::string before = link ? fs::read_symlink(former).string() : m_player->Read(CSlotSeal::kFormerKeyFile);
        m_engine.reset();
        m_log.clear();
        ASSERT_FALSE(Boot());
        Frame(2000);
        ASSERT_FALSE(m_engine->GetSaveData()->Save("mine", true));
        EXPECT_TRUE(LogLinesWith(written).empty()) << LogText();
        EXPECT_EQ(link, fs::is_symlink(former));
        EXPECT_EQ(before, link ? fs::read_symlink(former).string() : m_player->Read(CSlotSeal::kFormerKeyFile));
        EXPECT_EQ("the player's own file", Read("elsewhere.key"));
        EXPECT_FALSE(fs::exists(m_game->PathOf("nowhere.key")));
        EXPECT_TRUE(ownAfterLoad("mine"));
    }

    // Nothing stands there, but the key cannot be written there (what it is first written under is
    // taken): told at level 2, and the key made is the player's all the same.
    fs::remove(key);
    fs::remove(former);
    const std::string taken =
        m_player->PathOf(std::string(".") + CSlotSeal::kFormerKeyFile + "." + std::to_string(getpid()) + ".new/taken");
    fs::create_directories(taken);
    m_engine.reset();
    m_log.clear();
    ASSERT_FALSE(Boot());
    Frame(2000);
    ASSERT_FALSE(m_engine->GetSaveData()->Save("mine", true));
    EXPECT_EQ(1u, LogLinesWith("以前の名前に鍵を書けませんでした。").size()) << LogText();
    EXPECT_FALSE(fs::exists(fs::symlink_status(former)));
    EXPECT_TRUE(ownAfterLoad("mine"));
}

// The game's own memo reader (io.open "r", f:read("*a")) in the player's own play, in both layouts:
// the memo's link to /proc/self/pagemap that a zip left, a regular file to fstat with no end, reads
// at once as a memo not written yet, with one line; the memo the game wrote before reads as ever.
TEST_F(SlotSealTest, TheGamesMemoReaderReadsALinkToTheKernelsFilesAsMissing)
{
    Write("main.iet",
          "[lua]\n"
          "function readmemo(lua, p) local f, e = io.open(lua:var('s.savepath') .. '/memo/' .. p.name, 'r') "
          "local r = e if f then r = f:read('*a') f:close() end lua:tag({'var', name = 'f.r', data = r}) end\n"
          "[/lua]\n[stop]\n");
    for (const bool ownSaveFolder : {true, false}) {
        SCOPED_TRACE(ownSaveFolder ? "saves in a folder of their own" : "saves in the game folder");
        m_saveDirectory = ownSaveFolder ? m_game->PathOf("save") : m_directory;
        CDynamicVariables::GetInstance()->SetString("SaveDataPath", m_saveDirectory);
        fs::create_directories(m_saveDirectory + "/memo");
        Write(fs::relative(m_saveDirectory + "/memo/day0.txt", m_directory).string(), "day0");
        fs::create_symlink("/proc/self/pagemap", m_saveDirectory + "/memo/day1.txt");
        m_engine.reset();
        ASSERT_FALSE(Boot());
        Frame(2000);
        const auto read = [this](const char* name) {
            m_log.clear();
            m_engine->GetVariables()->SetText("f.r", "");
            Tag("calllua", {{"function", "readmemo"}, {"name", name}});
            return m_engine->GetVariables()->GetText("f.r");
        };
        EXPECT_EQ("day0", read("day0.txt"));
        EXPECT_TRUE(LogLinesWith("[Lua]").empty()) << LogText();
        EXPECT_EQ(m_saveDirectory + "/memo/day1.txt: No such file or directory", read("day1.txt"));
        EXPECT_EQ(1u, LogLinesWith("Luaはカーネルが作るファイルや装置を開けないため").size()) << LogText();
        fs::remove_all(m_saveDirectory + "/memo");
    }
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
        EXPECT_FALSE(fs::exists(folder + "/" + CSlotSeal::kKeyFile));
        EXPECT_FALSE(fs::exists(SaveFile("slot.seal")));
        ASSERT_FALSE(m_engine->GetSaveData()->Load("slot"));
        EXPECT_TRUE(m_engine->IsStrangersPlaythrough());
    }
}

// The game's Lua writes its memos as ever in its own play (a stranger's playthrough writes none),
// but never through a link a shared save folder left (the dangling one at memo/day1.txt, one to the
// player's key), and nothing it names reaches the player's data folder: the key is neither read nor
// written, by its own path, a "../" path from the save folder or a link, whoever plays. The player's
// own slot stays theirs after.
TEST_F(SlotSealTest, TheGamesLuaReachesNothingOfThePlayersDataInAnyPlay)
{
    Write("main.iet",
          "[lua]\n"
          "function memo(lua, p) local f = io.open(p.path, p.mode) local r = 'refused' "
          "if f then f:write('memo') f:close() r = 'written' end lua:tag({'var', name = 'f.r', data = r}) end\n"
          "function peek(lua, p) local f = io.open(p.path) local r = 'refused' "
          "if f then r = f:read('*a') f:close() end lua:tag({'var', name = 'f.r', data = r}) end\n"
          "function move(lua, p) lua:tag({'var', name = 'f.r', "
          "data = os.rename(p.path, p.to) and 'moved' or 'refused'}) end\n"
          "function drop(lua, p) lua:tag({'var', name = 'f.r', "
          "data = os.remove(p.path) and 'removed' or 'refused'}) end\n"
          "[/lua]\n[stop]\n[stop]\n");
    ASSERT_FALSE(Boot());
    Frame(2000);
    ASSERT_FALSE(m_engine->GetSaveData()->Save("mine", true));
    ASSERT_FALSE(m_engine->GetSaveData()->Save("other", true));
    fs::remove(SaveFile("other.seal"));
    const std::string key = m_player->PathOf(CSlotSeal::kKeyFile);
    const std::string keyBytes = Read(fs::relative(key, m_directory).string());
    const std::string climbed = m_saveDirectory + "/" + fs::relative(key, m_saveDirectory).string();
    ASSERT_NE(std::string::npos, climbed.find("/../"));
    const auto memo = [](const std::string& path, const char* mode) {
        return std::make_pair(std::string("memo"), std::map<std::string, std::string>{{"path", path}, {"mode", mode}});
    };
    const auto call = [](const char* function, const std::map<std::string, std::string>& params) {
        return std::make_pair(std::string(function), params);
    };
    const struct Row {
        const char* what;
        std::pair<std::string, std::map<std::string, std::string>> call;
        // What f.r holds after it, in the game's own play and in a stranger's.
        const char* own;
        const char* stranger;
        // Made before the call, in the save folder: a link to this target at this name.
        const char* link;
        std::string target;
    } rows[] = {
        {"its memo in the save folder", memo(m_saveDirectory + "/memo/day1.txt", "w"), "written", "refused", nullptr,
         ""},
        {"its memo appended to", memo(m_saveDirectory + "/memo/day1.txt", "a"), "written", "refused", nullptr, ""},
        {"its memo renamed",
         call("move", {{"path", m_saveDirectory + "/memo/day1.txt"}, {"to", m_saveDirectory + "/memo/day2.txt"}}),
         "moved", "refused", nullptr, ""},
        {"its memo removed", call("drop", {{"path", m_saveDirectory + "/memo/day2.txt"}}), "removed", "refused",
         nullptr, ""},
        {"its memo in the game folder", memo(m_directory + "/memo.txt", "w"), "written", "refused", nullptr, ""},
        {"its memo over a dangling link the zip left", memo(m_saveDirectory + "/memo/day1.txt", "w"), "written",
         "refused", "memo/day1.txt", m_directory + "/elsewhere/made.txt"},
        {"its memo over a link to the player's key", memo(m_saveDirectory + "/memo/day1.txt", "w"), "written",
         "refused", "memo/day1.txt", key},
        {"appending through a link to the player's key", memo(m_saveDirectory + "/memo/day1.txt", "a"), "refused",
         "refused", "memo/day1.txt", key},
        {"its memo over the key by a path from the save folder", memo(climbed, "w"), "refused", "refused", nullptr, ""},
        {"its memo over the key by its own path", memo(key, "w"), "refused", "refused", nullptr, ""},
        {"reading the key", call("peek", {{"path", key}}), "refused", "refused", nullptr, ""},
        {"reading the key through a link the zip left", call("peek", {{"path", m_saveDirectory + "/key"}}), "refused",
         "refused", "key", key},
        {"removing the key", call("drop", {{"path", climbed}}), "refused", "refused", nullptr, ""},
        {"renaming the key away", call("move", {{"path", key}, {"to", m_saveDirectory + "/stolen"}}), "refused",
         "refused", nullptr, ""},
    };
    for (const bool stranger : {false, true}) {
        m_engine.reset();
        ASSERT_FALSE(Boot());
        Frame(2000);
        if (stranger) {
            ASSERT_FALSE(m_engine->GetSaveData()->Load("other"));
            ASSERT_TRUE(m_engine->IsStrangersPlaythrough());
        }
        fs::create_directories(m_saveDirectory + "/memo");
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.what) +
                         (stranger ? ", in a stranger's playthrough" : ", in the game's own play"));
            if (row.link != nullptr) {
                fs::remove(m_saveDirectory + "/" + row.link);
                fs::create_symlink(row.target, m_saveDirectory + "/" + row.link);
            }
            m_log.clear();
            m_engine->GetVariables()->SetText("f.r", "");
            std::map<std::string, std::string> params = row.call.second;
            params["function"] = row.call.first;
            Tag("calllua", params);
            const std::string expected = stranger ? row.stranger : row.own;
            EXPECT_EQ(expected, m_engine->GetVariables()->GetText("f.r")) << LogText();
            if (expected == "written" && row.call.second.count("mode") != 0) {
                EXPECT_FALSE(fs::is_symlink(row.call.second.at("path")));
            }
            EXPECT_EQ(keyBytes, Read(fs::relative(key, m_directory).string()));
            EXPECT_FALSE(Exists("elsewhere/made.txt"));
            EXPECT_FALSE(fs::exists(m_saveDirectory + "/stolen"));
            // A refusal says so once; an append on a link fails as Lua says it, without a line.
            const bool told = expected == "refused" && (stranger || std::string(row.what).find("appending") != 0);
            EXPECT_EQ(told ? 1u : 0u, LogLinesWith("無視します").size()) << LogText();
        }
        fs::remove(m_directory + "/memo.txt");
        fs::remove_all(m_saveDirectory + "/memo");
        fs::remove(m_saveDirectory + "/key");
    }
    // The key was never touched: the player's own slot is still theirs.
    m_engine.reset();
    ASSERT_FALSE(Boot());
    m_log.clear();
    ASSERT_FALSE(m_engine->GetSaveData()->Load("mine"));
    EXPECT_FALSE(m_engine->IsStrangersPlaythrough());
    EXPECT_TRUE(LogLinesWith(kStranger).empty()) << LogText();
}

// A folder, a pipe or a link that a shared save folder put at a slot's seal name is set aside under
// a name of its own, and the slot is sealed: it loads as the player's own. A seal of its own there is
// simply replaced.
TEST_F(SlotSealTest, WhatStandsAtASealsNameIsSetAsideAndTheSlotSealed)
{
    const std::string seal = SaveFile("slot2.dat.seal");
    const struct {
        const char* what;
        std::function<void()> put;
        bool setAside;
    } cases[] = {
        {"a folder", [&] { fs::create_directories(seal + "/inside"); }, true},
        {"a pipe", [&] { ASSERT_EQ(0, ::mkfifo(seal.c_str(), 0600)); }, true},
        {"a link", [&] { fs::create_symlink(m_directory + "/elsewhere.seal", seal); }, true},
        {"the slot's own earlier seal", [] {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_engine.reset();
        for (const char* name : {"slot2.dat", "slot2.dat.seal", "slot2.dat.seal.unknown"}) {
            fs::remove_all(SaveFile(name));
        }
        ASSERT_FALSE(Boot());
        Frame(2000);
        if (!c.setAside) {
            ASSERT_FALSE(m_engine->GetSaveData()->Save("slot2.dat", true));
        }
        c.put();
        m_log.clear();
        ASSERT_FALSE(m_engine->GetSaveData()->Save("slot2.dat", true));
        EXPECT_EQ(c.setAside ? 1u : 0u,
                  LogLinesWith("別の名前で残しました file:slot2.dat.seal->slot2.dat.seal.unknown").size())
            << LogText();
        EXPECT_EQ(c.setAside,
                  fs::exists(SaveFile("slot2.dat.seal.unknown")) || fs::is_symlink(SaveFile("slot2.dat.seal.unknown")));
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(seal)));
        EXPECT_FALSE(Exists("elsewhere.seal"));
        m_engine.reset();
        ASSERT_FALSE(Boot());
        m_log.clear();
        ASSERT_FALSE(m_engine->GetSaveData()->Load("slot2.dat"));
        EXPECT_FALSE(m_engine->IsStrangersPlaythrough());
        EXPECT_TRUE(LogLinesWith(kStranger).empty()) << LogText();
    }
}

// What a shared save folder left at the name of a slot or a picture (a folder, a pipe, a socket), or
// at a slot's seal with every numbered name for setting it aside taken (101 entries of a zip), never
// stops the player's own [save], automatic save or [savess]: it is set aside under a name of its own,
// the log says so once, and the save is written and is the player's. A stranger's playthrough moves
// none of it. The twin: the player's earlier file there is replaced without a word.
TEST_F(SlotSealTest, WhatAShareLeftAtASavesNameIsSetAsideInThePlayersOwnPlay)
{
    const std::string setAsideLine = "別の名前で残しました file:";
    enum THING { FOLDER, PIPE, SOCKET, EARLIER_FILE, CROWDED_SEAL };
    const char* const things[] = {"a folder", "a pipe", "a socket", "the player's earlier file",
                                  "a folder at its seal and the 100 names to set it aside taken"};
    const struct {
        const char* what;
        const char* leaf;
        bool slot;
        std::function<void()> write;
    } writers[] = {
        {"[save]", "slot5.dat", true, [this] { Tag("save", {{"file", "slot5.dat"}}); }},
        {"the automatic save", "autosave.dat", true,
         [this] {
             m_engine->SetAutoSaveMode(1);
             m_engine->AutoSaveOnExit();
         }},
        {"[savess]", "thumb5.png", false,
         [this] {
             Tag("takess", {});
             Tag("savess", {{"file", "thumb5"}});
         }},
    };
    const auto typeOf = [](const std::string& path) { return fs::symlink_status(path).type(); };
    const fs::file_type made[] = {fs::file_type::directory, fs::file_type::fifo, fs::file_type::socket,
                                  fs::file_type::regular, fs::file_type::directory};
    // The names in the save folder that begin with the prefix.
    const auto named = [this](const std::string& prefix) {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(m_saveDirectory)) {
            const std::string leaf = entry.path().filename().string();
            if (leaf.compare(0, prefix.size(), prefix) == 0) {
                found.push_back(leaf);
            }
        }
        return found;
    };
    for (const bool stranger : {false, true}) {
        for (const auto& writer : writers) {
            for (const THING thing : {FOLDER, PIPE, SOCKET, EARLIER_FILE, CROWDED_SEAL}) {
                if (thing == CROWDED_SEAL && !writer.slot) {
                    continue;
                }
                SCOPED_TRACE(std::string(writer.what) + " over " + things[thing] +
                             (stranger ? ", in a stranger's playthrough" : ", in the player's own play"));
                m_engine.reset();
                fs::remove_all(m_saveDirectory);
                fs::create_directory(m_saveDirectory);
                MakeEngine(true);
                ASSERT_FALSE(Boot());
                Frame(2000);
                const std::string leaf = writer.leaf;
                // Where the thing stands: at the file's name, or at its seal's.
                const std::string place = SaveFile(thing == CROWDED_SEAL ? leaf + ".seal" : leaf);
                int socket = -1;
                switch (thing) {
                case FOLDER:
                case CROWDED_SEAL:
                    fs::create_directories(place + "/inside");
                    break;
                case PIPE:
                    ASSERT_EQ(0, ::mkfifo(place.c_str(), 0600));
                    break;
                case SOCKET: {
                    // Bound by its name in the save folder: a socket's path must be short.
                    const std::string name = fs::path(place).filename().string();
                    sockaddr_un address{};
                    address.sun_family = AF_UNIX;
                    name.copy(address.sun_path, sizeof address.sun_path - 1);
                    socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
                    ASSERT_GE(socket, 0);
                    const fs::path before = fs::current_path();
                    fs::current_path(m_saveDirectory);
                    const int bound = ::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address);
                    fs::current_path(before);
                    ASSERT_EQ(0, bound);
                    break;
                }
                case EARLIER_FILE:
                    if (writer.slot) {
                        ASSERT_FALSE(m_engine->GetSaveData()->Save(leaf, true));
                    } else {
                        Write("save/" + leaf, "the player's earlier picture");
                    }
                    break;
                }
                if (thing == CROWDED_SEAL) {
                    for (int n = 1; n <= 100; ++n) {
                        Write("save/" + leaf + ".seal.unknown" + (n == 1 ? std::string() : std::to_string(n)), "taken");
                    }
                }
                const std::string before = thing == EARLIER_FILE ? Read("save/" + leaf) : std::string();
                if (stranger) {
                    ASSERT_FALSE(m_engine->GetSaveData()->Save("other", true));
                    fs::remove(SaveFile("other.seal"));
                    ASSERT_FALSE(m_engine->GetSaveData()->Load("other"));
                    ASSERT_TRUE(m_engine->IsStrangersPlaythrough());
                }
                m_log.clear();
                writer.write();
                if (socket >= 0) {
                    ::close(socket);
                }
                const std::vector<std::string> setAside = named(fs::path(place).filename().string() + ".unknown");
                if (thing == CROWDED_SEAL) {
                    for (int n = 1; n <= 100; ++n) {
                        EXPECT_EQ("taken", Read("save/" + leaf + ".seal.unknown" + (n == 1 ? std::string() : std::to_string(n))));
                    }
                }
                if (stranger) {
                    // Nothing moved, and the guest's line: a new slot whose guest's mark cannot be
                    // written first is refused too.
                    EXPECT_EQ(made[thing], typeOf(place));
                    EXPECT_EQ(thing == CROWDED_SEAL ? 100u : 0u, setAside.size());
                    EXPECT_EQ(1u, LogLinesWith(CGuestPlay::kFileRefused).size()) << LogText();
                    if (thing == CROWDED_SEAL) {
                        EXPECT_EQ(fs::file_type::not_found, typeOf(SaveFile(leaf)));
                    }
                    EXPECT_TRUE(LogLinesWith(setAsideLine).empty()) << LogText();
                    if (thing == EARLIER_FILE) {
                        EXPECT_TRUE(before == Read("save/" + leaf));
                    } else if (writer.slot) {
                        EXPECT_FALSE(m_engine->GetSaveData()->GetSeal().Holds(leaf));
                    }
                    continue;
                }
                // The player's own play: the save is written, what stood there kept beside it.
                EXPECT_EQ(fs::file_type::regular, typeOf(SaveFile(leaf)));
                if (thing == EARLIER_FILE) {
                    EXPECT_TRUE(setAside.empty());
                    EXPECT_TRUE(LogLinesWith(setAsideLine).empty()) << LogText();
                } else {
                    ASSERT_EQ(thing == CROWDED_SEAL ? 101u : 1u, setAside.size());
                    const std::string moved =
                        thing == CROWDED_SEAL ? named(leaf + ".seal.unknown-").at(0) : leaf + ".unknown";
                    EXPECT_EQ(made[thing], typeOf(SaveFile(moved)));
                    if (made[thing] == fs::file_type::directory) {
                        EXPECT_TRUE(fs::is_directory(SaveFile(moved + "/inside")));
                    }
                    const std::string said = fs::path(place).filename().string() + "->" + moved;
                    EXPECT_EQ(1u, LogLinesWith(setAsideLine).size()) << LogText();
                    EXPECT_EQ(1u, LogLinesWith(said).size()) << LogText();
                }
                if (!writer.slot) {
                    EXPECT_EQ("\x89PNG", Read("save/" + leaf).substr(0, 4));
                    continue;
                }
                EXPECT_EQ(fs::file_type::regular, typeOf(SaveFile(leaf + ".seal")));
                m_log.clear();
                ASSERT_FALSE(m_engine->GetSaveData()->Load(leaf)) << LogText();
                EXPECT_FALSE(m_engine->IsStrangersPlaythrough());
                EXPECT_TRUE(LogLinesWith(kStranger).empty()) << LogText();
            }
        }
    }
}

// The game's own copy button: [file command=copy] of the player's sealed slot1.dat to slot3.dat in
// their own play gives a slot of their own, loaded without a stranger's line. A copy of a slot that
// is not sealed is nobody's, and a stranger's playthrough copies nothing: no seal, and an old one at
// the copy's name goes.
TEST_F(SlotSealTest, TheGamesCopyOfThePlayersSlotIsTheirOwnUnderItsNewName)
{
    const struct {
        const char* what;
        const char* source;
        bool sourceSealed;
        bool inStrangersPlay;
        bool own;
    } cases[] = {
        {"the player's slot in their own play", "save/slot1.dat", true, false, true},
        {"a slot without a seal", "save/slot1.dat", false, false, false},
        {"the player's slot while a stranger's plays", "save/slot1.dat", true, true, false},
        {"a file of the game", "start.dat", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_engine.reset();
        for (const char* name : {"slot1.dat", "slot1.dat.seal", "slot3.dat", "slot3.dat.seal"}) {
            fs::remove(SaveFile(name));
        }
        ASSERT_FALSE(Boot());
        Frame(2000);
        ASSERT_FALSE(m_engine->GetSaveData()->Save("slot1.dat", true));
        ASSERT_FALSE(m_engine->GetSaveData()->Save("other", true));
        fs::remove(SaveFile("other.seal"));
        Write("start.dat", Read("save/slot1.dat"));
        if (!c.sourceSealed) {
            fs::remove(SaveFile("slot1.dat.seal"));
        }
        // A seal left at the copy's name from before: slot1's, which vouches for nothing there.
        fs::copy_file(SaveFile("other"), SaveFile("slot3.dat"));
        Write("save/slot3.dat.seal", "VSL1" + std::string(32, 's'));
        if (c.inStrangersPlay) {
            ASSERT_FALSE(m_engine->GetSaveData()->Load("other"));
            ASSERT_TRUE(m_engine->IsStrangersPlaythrough());
        }
        m_log.clear();
        const std::string before = Read("save/slot3.dat");
        Tag("file", {{"command", "copy"}, {"src", c.source}, {"dst", "save/slot3.dat"}});
        if (c.inStrangersPlay) {
            // A guest copies nothing, and leaves what stands at the name as it is.
            EXPECT_EQ(before, Read("save/slot3.dat"));
            EXPECT_EQ(1u, LogLinesWith(CGuestPlay::kFileRefused).size()) << LogText();
        } else {
            ASSERT_EQ(Read("save/slot1.dat"), Read("save/slot3.dat")) << LogText();
            EXPECT_EQ(c.own, fs::exists(SaveFile("slot3.dat.seal")));
        }
        m_engine.reset();
        ASSERT_FALSE(Boot());
        m_log.clear();
        ASSERT_FALSE(m_engine->GetSaveData()->Load("slot3.dat"));
        EXPECT_EQ(!c.own, m_engine->IsStrangersPlaythrough());
        EXPECT_EQ(c.own ? 0u : 1u, LogLinesWith(kStranger).size()) << LogText();
    }
}

// Without a home folder there is no key and nothing is sealed, which the log says once; when the
// key's folder cannot be made, a slot's line gives that reason, not a missing seal. A key folder
// kept beside the save folder works as any other.
TEST_F(SlotSealTest, WhereNoKeyCanBeHadTheLogSaysWhy)
{
    const std::string noKey = "プレイヤーの鍵を用意できません";
    TempDir kept("kept");
    kept.Write("blocked", "a file where the key's folder goes");
    fs::create_directory(kept.PathOf("save"));
    const struct {
        const char* what;
        std::string player; // "" for none
        std::string save;
        bool own;
        const char* told; // the line about the key, at most once
    } cases[] = {
        {"no home folder", "", m_saveDirectory, false, "ホームのフォルダが見つからず"},
        {"a key folder that cannot be made", kept.PathOf("blocked/player"), m_saveDirectory, false,
         "プレイヤーの鍵を用意できないため"},
        {"a key folder kept beside the save folder", kept.PathOf("player"), kept.PathOf("save"), true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CDynamicVariables* settings = CDynamicVariables::GetInstance();
        settings->SetString("PlayerDataPath", c.player);
        settings->SetString("SaveDataPath", c.save);
        m_saveDirectory = c.save;
        m_engine.reset();
        m_log.clear();
        ASSERT_FALSE(Boot());
        Frame(2000);
        ASSERT_FALSE(m_engine->GetSaveData()->Save("slot1.dat", true));
        ASSERT_FALSE(m_engine->GetSaveData()->Save("slot2.dat", true));
        EXPECT_EQ(c.own, fs::exists(SaveFile("slot1.dat.seal")));
        ASSERT_FALSE(m_engine->GetSaveData()->Load("slot1.dat"));
        ASSERT_FALSE(m_engine->GetSaveData()->Load("slot2.dat"));
        EXPECT_EQ(!c.own, m_engine->IsStrangersPlaythrough());
        EXPECT_EQ(c.own ? 0u : 2u, LogLinesWith(kStranger).size()) << LogText();
        EXPECT_EQ(c.own ? 0u : 2u, LogLinesWith(noKey + "（").size()) << LogText();
        EXPECT_TRUE(LogLinesWith("この環境で保存した印がありません").empty()) << LogText();
        if (c.told != nullptr) {
            EXPECT_EQ(1u, LogLinesWith(c.told).size()) << LogText();
        }
    }
}

} // namespace
} // namespace vordane::test
