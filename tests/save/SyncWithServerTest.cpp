#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include <utime.h>

#include "classes/common/settings/CDynamicVariables.h"
#include "classes/native/net/CClientSocket.h"
#include "platform/charset/Charset.h"
#include "platform/clock/Clock.h"
#include "platform/net/Socket.h"
#include "tests/http_server/TestHttpServer.h"
#include "tests/save/SaveDataFixture.h"
#include "tests/support/StandInName.h"

namespace vordane::test {
namespace {

const char* const kConnectFailed = "サーバへの接続に失敗しました";
const char* const kExchangeFailed = "サーバとの通信中に問題が発生しました";
const char* const kBadInfoAnswer = "情報取得中にサーバが不正な応答を返しました";
const char* const kCannotOpen = "指定されたファイルが開けません";
const char* const kBadUploadAnswer = "アップロード中にサーバが不正な応答を返しました";
const char* const kLeftOut = "このスロットは他所から来たものとして、セーブサーバには送らず、サーバにあるものを受け取ります file:";

// A save server whose answers the test sets: the information answer, the download reply and
// the upload answer.
class SaveServer {
public:
    SaveServer() : m_server([this](const TestHttpServer::Request& request) { return Answer(request); }) {}

    void SetInfo(const std::string& body)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_info = body;
    }
    void SetDownload(const TestHttpServer::Reply& reply)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_download = reply;
    }
    // Called on the server's thread when the download request has arrived.
    void SetDownloadHook(std::function<void()> hook)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_downloadHook = std::move(hook);
    }
    void SetUpload(const std::string& body)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_upload = body;
    }
    // Made on the server's thread when the download request has arrived.
    void SetDownloadReply(std::function<TestHttpServer::Reply()> make)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_makeDownload = std::move(make);
    }
    std::string Url(const std::string& path) const { return m_server.Url(path); }
    uint16_t Port() const { return m_server.Port(); }
    std::vector<TestHttpServer::Request> Requests() const { return m_server.Requests(); }

private:
    TestHttpServer::Reply Answer(const TestHttpServer::Request& request)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (request.method == "POST") {
            return TestHttpServer::Respond(200, m_upload);
        }
        if (request.target.find("?mode=info") != std::string::npos) {
            return TestHttpServer::Respond(200, m_info);
        }
        if (request.target.find("?mode=down") != std::string::npos) {
            if (m_downloadHook) {
                m_downloadHook();
            }
            return m_makeDownload ? m_makeDownload() : m_download;
        }
        return TestHttpServer::Respond(404, "");
    }

    std::mutex m_mutex;
    std::string m_info = "OK,0";
    TestHttpServer::Reply m_download = TestHttpServer::Respond(200, "");
    std::function<void()> m_downloadHook;
    std::function<TestHttpServer::Reply()> m_makeDownload;
    std::string m_upload = "OK";
    // Last: it answers from its own thread as soon as it exists.
    TestHttpServer m_server;
};

// Save data over a save server, with the local time zone pinned (UTC unless a test says
// otherwise) so that file times read back exactly.
class SyncTest : public SaveDataTest {
protected:
    void SetUp() override
    {
        SaveDataTest::SetUp();
        // The player's key lives outside the save folder, as on every machine with a home folder.
        CDynamicVariables::GetInstance()->SetString("PlayerDataPath", m_root + "/player");
        const char* zone = std::getenv("TZ");
        m_hadZone = zone != nullptr;
        m_zone = m_hadZone ? zone : "";
        SetZone("UTC0");
    }

    void TearDown() override
    {
        if (m_hadZone) {
            setenv("TZ", m_zone.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
        SaveDataTest::TearDown();
    }

    static void SetZone(const char* zone)
    {
        setenv("TZ", zone, 1);
        tzset();
    }

    // A save file with the given last-write time. A slot is the player's own (sealed as the game
    // seals what it saves) unless a stranger's is asked for; the global and system data have no seal.
    void WriteSave(const std::string& name, const std::string& bytes, time_t when, bool own = true) const
    {
        WriteRaw(name, bytes);
        if (own && name != "saveg.dat" && name != "system.dat") {
            ASSERT_FALSE(m_saveData->GetSeal().Seal(name, {bytes}));
        }
        utimbuf times{when, when};
        ASSERT_EQ(utime(PathOf(name).c_str(), &times), 0);
    }

    // The result in UTF-8.
    std::string Sync(const std::string& file, const std::string& server)
    {
        return platform::GameTextToUtf8(m_saveData->SyncWithServer(file, server, "my game", "user@example", "p&ss w"),
                                        0);
    }

    SaveServer m_server;
    bool m_hadZone = false;
    std::string m_zone;
};

const std::string kQuery = "&appname=my%20game&id=user%40example&pass=p%26ss%20w&filename=slot.dat";
const time_t kLocalTime = 1600000000;  // 2020-09-13 12:26:40 UTC
const std::string kLocalSave = std::string("BOWS\xe8\x03\0\0local", 13);

// A slot the fake engine reads whole: its text field and nothing else.
std::string SlotFile(const std::string& text)
{
    return SaveDataTest::MakeFile('S', 1000,
                                  SaveDataTest::ArchiveBytes([&](CSerializer& archive) { archive.Write(text, 1); }));
}

TEST_F(SyncTest, TheInformationAnswerDecidesWhatHappens)
{
    const struct {
        const char* answer;
        const char* result;
    } cases[] = {
        {"NG,closed for maintenance", "closed for maintenance"},
        {"NG,", ""},  // a refusal without a message reads as success
        {"OK", kBadInfoAnswer},
        {" OK,5", kBadInfoAnswer},
        {"OK;5", kBadInfoAnswer},
        {"", kBadInfoAnswer},
        {"YES,5", kBadInfoAnswer},
        {"OK,1600000000", ""},  // as recent as the local file: nothing moves
    };
    WriteSave("slot.dat", kLocalSave, kLocalTime);
    m_host.log.clear();
    size_t requests = 0;
    for (const auto& c : cases) {
        m_server.SetInfo(c.answer);
        EXPECT_EQ(Sync("slot.dat", m_server.Url("/sync/save.php")), c.result) << c.answer;
        const auto received = m_server.Requests();
        ASSERT_EQ(received.size(), ++requests) << c.answer;
        EXPECT_EQ(received.back().target, "/sync/save.php?mode=info" + kQuery);
    }
    EXPECT_EQ(ReadRaw("slot.dat"), kLocalSave);
    // Nothing of the exchange reaches the log, the password least of all.
    EXPECT_TRUE(m_host.log.empty());
}

TEST_F(SyncTest, ANewerServerCopyReplacesTheLocalSave)
{
    WriteSave("sub/slot.dat", kLocalSave, kLocalTime);
    const std::string remote = SlotFile("remote copy");
    m_server.SetInfo("OK,1600000001");
    m_server.SetDownload(TestHttpServer::Respond(200, remote));
    EXPECT_EQ(Sync("sub\\slot.dat", m_server.Url("/sync/save.php")), "");
    EXPECT_EQ(ReadRaw("sub/slot.dat"), remote);
    const auto requests = m_server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // Both queries carry the base name of the file.
    EXPECT_EQ(requests[0].target, "/sync/save.php?mode=info" + kQuery);
    EXPECT_EQ(requests[1].target, "/sync/save.php?mode=down" + kQuery);
    EXPECT_EQ(ListSaveDirectory(), (std::vector<std::string>{"sub", "sub/slot.dat", "sub/slot.dat.seal"}));

    // A missing local file is older than any server copy.
    m_server.SetInfo("OK,1");
    EXPECT_EQ(Sync("fresh.dat", m_server.Url("/sync/save.php")), "");
    EXPECT_EQ(ReadRaw("fresh.dat"), remote);
}

// A slot downloaded from the game's save server is the player's own from another machine: sealed
// as it is written. A stranger's playthrough neither sends a save to a server nor takes one in.
TEST_F(SyncTest, ADownloadedSlotIsSealedAndAStrangersPlaythroughSyncsNothing)
{
    CDynamicVariables::GetInstance()->SetString("PlayerDataPath", m_root + "/player");
    const std::string remote = SlotFile("remote copy");
    m_server.SetDownload(TestHttpServer::Respond(200, remote));
    m_server.SetInfo("OK,2000000000");
    WriteSave("slot.dat", kLocalSave, kLocalTime);
    EXPECT_EQ(Sync("slot.dat", m_server.Url("/sync/save.php")), "");
    EXPECT_EQ(ReadRaw("slot.dat"), remote);
    EXPECT_TRUE(m_saveData->GetSeal().Holds("slot.dat"));
    const size_t requests = m_server.Requests().size();

    m_saveData->GetGuest().Begin();
    WriteSave("other.dat", kLocalSave, kLocalTime);
    EXPECT_NE(Sync("other.dat", m_server.Url("/sync/save.php")), "");
    EXPECT_NE(Sync("slot.dat", m_server.Url("/sync/save.php")), "");
    m_saveData->GetGuest().End();
    EXPECT_EQ(m_server.Requests().size(), requests);
    EXPECT_EQ(ReadRaw("other.dat"), kLocalSave);
    EXPECT_EQ(ReadRaw("slot.dat"), remote);
    EXPECT_TRUE(m_saveData->GetSeal().Holds("slot.dat"));
}

// The file part of an upload: the bytes after its header, up to the closing boundary.
std::string UploadedFile(const TestHttpServer::Request& post)
{
    const std::string header = "Content-Type: application/octet-stream\r\n\r\n";
    const size_t start = post.body.find(header);
    const size_t end = post.body.rfind("\r\n--");
    if (start == std::string::npos || end == std::string::npos || end < start + header.size()) {
        return std::string();
    }
    return post.body.substr(start + header.size(), end - start - header.size());
}

size_t Uploads(const std::vector<TestHttpServer::Request>& requests)
{
    return static_cast<size_t>(std::count_if(requests.begin(), requests.end(),
                                             [](const TestHttpServer::Request& r) { return r.method == "POST"; }));
}

// Only the player's own slot goes up or counts as the newer side. What a shared save folder left at
// the synced name with a file time of 2035 (a slot without a seal, one a stranger's playthrough made,
// one under another player's seal, a folder) is never sent: the server's copy, where it has one,
// takes its place as the player's own, and without one nothing moves. The twin: the player's own
// slot of 2035 goes up.
TEST_F(SyncTest, OnlyThePlayersOwnSlotIsSentOrCountsAsTheNewer)
{
    const time_t in2035 = 2051222400;
    const std::string shared = SlotFile("from the zip");
    const struct {
        const char* what;
        std::function<void()> put;
        bool own;
    } rows[] = {
        {"the player's own slot", [&] { WriteSave("slot2.dat", shared, in2035); }, true},
        {"a slot without a seal", [&] { WriteSave("slot2.dat", shared, in2035, false); }, false},
        {"a slot a stranger's playthrough made",
         [&] {
             m_saveData->GetGuest().Begin();
             ASSERT_FALSE(m_saveData->Save("slot2.dat", true));
             m_saveData->GetGuest().End();
             ASSERT_EQ("VSG1", ReadRaw("slot2.dat.seal").substr(0, 4));
             WriteSave("slot2.dat", ReadRaw("slot2.dat"), in2035, false);
         },
         false},
        {"a slot under another player's seal",
         [&] {
             WriteSave("slot2.dat", shared, in2035, false);
             WriteRaw("slot2.dat.seal", "VSL1" + std::string(32, 'o'));
         },
         false},
        {"a folder", [&] { std::filesystem::create_directories(PathOf("slot2.dat/inside")); }, false},
    };
    const std::string serverCopy = SlotFile("the player's own, from the server");
    m_server.SetDownload(TestHttpServer::Respond(200, serverCopy));
    const std::string leftOut = std::string("2:") + kLeftOut + "slot2.dat";
    for (const auto& row : rows) {
        for (const bool serverHasOne : {true, false}) {
            SCOPED_TRACE(std::string(row.what) + (serverHasOne ? ", a copy on the server" : ", none on the server"));
            for (const auto& entry : std::filesystem::directory_iterator(m_saveDirectory)) {
                std::filesystem::remove_all(entry.path());
            }
            row.put();
            const bool folder = std::filesystem::is_directory(PathOf("slot2.dat"));
            const std::string before = folder ? std::string() : ReadRaw("slot2.dat");
            m_host.log.clear();
            const size_t uploads = Uploads(m_server.Requests());
            m_server.SetInfo(serverHasOne ? "OK,2000000000" : "OK,0");
            EXPECT_EQ(Sync("slot2.dat", m_server.Url("/sync")), "");
            const auto requests = m_server.Requests();
            EXPECT_EQ(row.own ? uploads + 1 : uploads, Uploads(requests));
            EXPECT_EQ(row.own ? 0 : 1, std::count(m_host.log.begin(), m_host.log.end(), leftOut));
            if (row.own) {
                EXPECT_TRUE(UploadedFile(requests.back()) == shared);
                EXPECT_TRUE(ReadRaw("slot2.dat") == before);
            } else if (serverHasOne) {
                EXPECT_TRUE(ReadRaw("slot2.dat") == serverCopy);
                EXPECT_TRUE(m_saveData->GetSeal().Holds("slot2.dat"));
                EXPECT_EQ(folder, std::filesystem::is_directory(PathOf("slot2.dat.unknown/inside")));
            } else {
                EXPECT_EQ(folder, std::filesystem::is_directory(PathOf("slot2.dat/inside")));
                EXPECT_TRUE(folder || ReadRaw("slot2.dat") == before);
                EXPECT_FALSE(m_saveData->GetSeal().Holds("slot2.dat"));
            }
        }
    }
}

// The player's own slot follows them between two machines (two save folders, one key): up from
// the one, down to the other as their own, saved there again, and back.
TEST_F(SyncTest, ThePlayersOwnSlotGoesUpAndDownBetweenTwoMachines)
{
    const std::string first = m_saveDirectory;
    const std::string second = m_root + "/second";
    std::filesystem::create_directory(second);
    const auto onMachine = [this](const std::string& folder) {
        m_saveDirectory = folder;
        CDynamicVariables::GetInstance()->SetString("SaveDataPath", folder);
    };
    // The server keeps what the last upload sent, with its time.
    const auto serverKeepsUpload = [this] {
        const auto requests = m_server.Requests();
        ASSERT_EQ("POST", requests.back().method);
        const std::string body = requests.back().body;
        const std::string field = "name=\"filetime\"\r\n\r\n";
        const size_t at = body.find(field);
        ASSERT_NE(std::string::npos, at);
        m_server.SetInfo("OK," + body.substr(at + field.size(), body.find("\r\n", at + field.size()) - at - field.size()));
        m_server.SetDownload(TestHttpServer::Respond(200, UploadedFile(requests.back())));
    };
    const std::string fromFirst = SlotFile("saved on the first machine");
    const std::string fromSecond = SlotFile("saved on the second machine");

    onMachine(first);
    WriteSave("slot2.dat", fromFirst, 1700000000);
    m_server.SetInfo("OK,0");
    ASSERT_EQ(Sync("slot2.dat", m_server.Url("/sync")), "");
    serverKeepsUpload();

    onMachine(second);
    ASSERT_EQ(Sync("slot2.dat", m_server.Url("/sync")), "");
    EXPECT_TRUE(ReadRaw("slot2.dat") == fromFirst);
    EXPECT_TRUE(m_saveData->GetSeal().Holds("slot2.dat"));
    WriteSave("slot2.dat", fromSecond, 1800000000);
    ASSERT_EQ(Sync("slot2.dat", m_server.Url("/sync")), "");
    EXPECT_TRUE(UploadedFile(m_server.Requests().back()) == fromSecond);
    serverKeepsUpload();

    onMachine(first);
    ASSERT_EQ(Sync("slot2.dat", m_server.Url("/sync")), "");
    EXPECT_TRUE(ReadRaw("slot2.dat") == fromSecond);
    EXPECT_TRUE(m_saveData->GetSeal().Holds("slot2.dat"));
    EXPECT_EQ(0, std::count_if(m_host.log.begin(), m_host.log.end(),
                               [](const std::string& line) { return line.find(kLeftOut) != std::string::npos; }));
}

TEST_F(SyncTest, AFailedDownloadLeavesTheLocalSaveAsItWas)
{
    TestHttpServer::Reply cut;
    cut.pieces = {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nBOWS partial"};
    cut.close = true;
    const struct {
        const char* name;
        TestHttpServer::Reply reply;
    } cases[] = {
        {"server error", TestHttpServer::Respond(500, "BOWS but an error page")},
        {"not found", TestHttpServer::Respond(404, "no such save")},
        {"not a save file", TestHttpServer::Respond(200, "<html>maintenance</html>")},
        {"empty", TestHttpServer::Respond(200, "")},
        {"cut short", cut},
    };
    WriteSave("slot.dat", kLocalSave, kLocalTime);
    m_server.SetInfo("OK,2000000000");
    for (const auto& c : cases) {
        m_server.SetDownload(c.reply);
        EXPECT_EQ(Sync("slot.dat", m_server.Url("/sync/save.php")), kExchangeFailed) << c.name;
        EXPECT_EQ(ReadRaw("slot.dat"), kLocalSave) << c.name;
        EXPECT_EQ(ListSaveDirectory(), (std::vector<std::string>{"slot.dat", "slot.dat.seal"})) << c.name;
        // Without a local file, nothing is left in its place.
        EXPECT_EQ(Sync("new.dat", m_server.Url("/sync/save.php")), kExchangeFailed) << c.name;
        EXPECT_EQ(ListSaveDirectory(), (std::vector<std::string>{"slot.dat", "slot.dat.seal"})) << c.name;
    }
}

// A download replaces the local file only when it reads whole as that file: global data for
// "saveg.dat", system data for "system.dat", a slot under any other name.
TEST_F(SyncTest, OnlyAWholeSaveFileOfTheLocalFilesKindReplacesIt)
{
    const std::string script = "[lua]os.execute('rm -rf ~')[/lua]\n";
    const std::string slot = SlotFile("remote copy");
    // Field 30 holds the slot's variables; text there is no variable store.
    const std::string damagedSlot = MakeFile('S', 1000, ArchiveBytes([](CSerializer& archive) {
                                                 archive.Write(std::string("remote"), 1);
                                                 archive.Write(std::string("not a store"), 30);
                                             }));
    // Field 24 the recorded pages: a parameter name that would read back as three parameters,
    // which no save writes: it takes the place of a stand-in.
    const std::string name = "handler,file,command";
    const std::string value = "delete-the-file";
    const StandInParameter standIn = StandInFor(name, value);
    CScriptBlock link("link", 3);
    link.GetParams()[standIn.name] = standIn.value;
    std::string malformedSlot = MakeFile('S', 1000, ArchiveBytes([&](CSerializer& archive) {
                                             archive.Write(std::string("remote"), 1);
                                             archive.Write(CSaveData::BlockListMap{{"", {link}}}, 24);
                                         }));
    ASSERT_EQ(1, PutParameter(malformedSlot, name, value));
    const std::string global = MakeFile('G', 1000, ArchiveBytes([](CSerializer& archive) {
                                            archive.Write(ISaveDataHost::ReadMap{{"a.iet", {1, 2}}}, 1);
                                        }));
    const std::string system = MakeFile('X', 1000, ArchiveBytes([](CSerializer& archive) {
                                            archive.Write(std::map<std::string, std::string>{{"s.volume", "300"}}, 1);
                                        }));
    const struct {
        const char* name;
        const char* file;
        std::string download;
        bool replaces;
    } cases[] = {
        {"script text behind BOW", "slot.dat", "BOW" + script, false},
        {"script text behind a slot header", "slot.dat", MakeFile('S', 1000, script), false},
        {"a kind of its own", "slot.dat", MakeFile('L', 1000, script), false},
        {"a version of another layout", "slot.dat", MakeFile('S', 1100, slot.substr(8)), false},
        {"a slot cut short", "slot.dat", slot.substr(0, slot.size() - 3), false},
        {"a slot whose engine fields are damaged", "slot.dat", damagedSlot, false},
        {"a slot with a malformed parameter name", "slot.dat", malformedSlot, false},
        {"global data for a slot", "slot.dat", global, false},
        {"system data for a slot", "slot.dat", system, false},
        {"a slot larger than any save", "slot.dat", SlotFile(std::string(CSaveData::kMaxFileSize, 'x')), false},
        {"a slot for the global data", "saveg.dat", slot, false},
        {"global data for the system data", "system.dat", global, false},
        {"a slot", "slot.dat", slot, true},
        {"global data", "saveg.dat", global, true},
        {"system data", "system.dat", system, true},
    };
    m_server.SetInfo("OK,2000000000");
    for (const auto& c : cases) {
        for (const auto& entry : std::filesystem::directory_iterator(m_saveDirectory)) {
            std::filesystem::remove_all(entry.path());
        }
        // The local file is a save file of its own kind, as the game wrote it.
        std::string local = kLocalSave;
        local[3] = std::string(c.file) == "saveg.dat" ? 'G' : std::string(c.file) == "system.dat" ? 'X' : 'S';
        WriteSave(c.file, local, kLocalTime);
        m_server.SetDownload(TestHttpServer::Respond(200, c.download));
        EXPECT_EQ(Sync(c.file, m_server.Url("/sync")), c.replaces ? "" : kExchangeFailed) << c.name;
        EXPECT_EQ(ReadRaw(c.file), c.replaces ? c.download : local) << c.name;
        std::vector<std::string> listed{c.file};
        if (local[3] == 'S') {
            listed.push_back(c.file + std::string(".seal"));
        }
        EXPECT_EQ(ListSaveDirectory(), listed) << c.name;
    }
    // Checking a download changes nothing of the running game.
    EXPECT_EQ(m_host.engineText, "");
    EXPECT_TRUE(m_host.alreadyRead.empty());
}

// A newer copy on the server takes the place only of a save file of its kind: a file of the
// game's under that name (a save folder that is the game folder) stays as it was.
TEST_F(SyncTest, ADownloadReplacesOnlyASaveFileOfItsKind)
{
    const std::string slot = SlotFile("remote copy");
    m_server.SetInfo("OK,2000000000");
    m_server.SetDownload(TestHttpServer::Respond(200, slot));
    const std::string script = "[jump file=ch2.iet]\n";
    WriteSave("main.iet", script, kLocalTime, false);
    EXPECT_EQ(Sync("main.iet", m_server.Url("/sync")), kExchangeFailed);
    EXPECT_EQ(ReadRaw("main.iet"), script);
    // The honest twin: the player's older slot of that name is replaced.
    WriteSave("slot.dat", kLocalSave, kLocalTime);
    EXPECT_EQ(Sync("slot.dat", m_server.Url("/sync")), "");
    EXPECT_EQ(ReadRaw("slot.dat"), slot);
    // An empty file holds no one's save.
    WriteSave("empty.dat", "", kLocalTime, false);
    EXPECT_EQ(Sync("empty.dat", m_server.Url("/sync")), "");
    EXPECT_EQ(ReadRaw("empty.dat"), slot);

    // The global data's own file takes the server's copy over a save file of another kind, and
    // says so; over a file that is no save file it does not.
    const std::string global = MakeFile('G', 1000, ArchiveBytes([](CSerializer& archive) {
                                            archive.Write(ISaveDataHost::ReadMap{{"a.iet", {1}}}, 1);
                                        }));
    m_server.SetDownload(TestHttpServer::Respond(200, global));
    WriteSave("saveg.dat", kLocalSave, kLocalTime);
    m_host.log.clear();
    EXPECT_EQ(Sync("saveg.dat", m_server.Url("/sync")), "");
    EXPECT_EQ(ReadRaw("saveg.dat"), global);
    EXPECT_EQ(m_host.log,
              std::vector<std::string>{"2:壊れているか種類の違うセーブデータを置き換えました file:saveg.dat"});
    WriteSave("saveg.dat", script, kLocalTime);
    EXPECT_EQ(Sync("saveg.dat", m_server.Url("/sync")), kExchangeFailed);
    EXPECT_EQ(ReadRaw("saveg.dat"), script);
}

// A global file the server sends is taken whole, but read as the global data it stands for: its
// "g." variables come back, and a slot's or the system data's it carries do not.
TEST_F(SyncTest, AGlobalFileFromTheServerBringsBackOnlyGlobalVariables)
{
    typedef std::unordered_map<std::string, std::string> TextMap;
    const std::string global =
        MakeFile('G', 1000, ArchiveBytes([](CSerializer& archive) {
                     archive.Write(TextMap{{"g.ending", "true"}, {"next", "x"}, {"s.bgmvol", "0"}}, 2);
                 }));
    m_server.SetInfo("OK,2000000000");
    m_server.SetDownload(TestHttpServer::Respond(200, global));
    WriteSave("saveg.dat", MakeFile('G', 1000, ""), kLocalTime);
    ASSERT_EQ(Sync("saveg.dat", m_server.Url("/sync")), "");
    ASSERT_EQ(ReadRaw("saveg.dat"), global);
    m_host.variables->SetText("s.bgmvol", "800");
    ASSERT_FALSE(m_saveData->Load("saveg.dat", CSaveData::KIND_GLOBAL));
    EXPECT_EQ(m_host.variables->GetText("g.ending"), "true");
    EXPECT_EQ(m_host.variables->Find("next"), nullptr);
    EXPECT_EQ(m_host.variables->GetText("s.bgmvol"), "800");
}

TEST_F(SyncTest, AServerThatTricklesCannotHoldTheFrameBeyondTheDeadline)
{
    // One byte every two seconds: each restarts the 30-second time-out without progress, and
    // the whole answer would take minutes.
    TricklingReply trickle(2000);
    WriteSave("slot.dat", kLocalSave, kLocalTime);
    m_server.SetInfo("OK,2000000000");
    const std::string slot = SlotFile("remote copy");
    m_server.SetDownloadReply([&] {
        return trickle.Start("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(slot.size()) + "\r\n\r\n" + slot);
    });
    EXPECT_EQ(Sync("slot.dat", m_server.Url("/sync")), kExchangeFailed);
    EXPECT_LE(trickle.Elapsed(), CClientSocket::kBlockingExchangeDeadline);
    EXPECT_EQ(ReadRaw("slot.dat"), kLocalSave);
}

TEST_F(SyncTest, OnlyPlainHttpToAPortOfTheRangeIsSpoken)
{
    const std::string port = std::to_string(m_server.Port());
    const std::string wrapped = std::to_string(m_server.Port() + 65536);
    const struct {
        std::string server;
        const char* result;
    } cases[] = {
        // The password would go out as plain text to a server that expects it encrypted.
        {"https://127.0.0.1:" + port + "/sync", kConnectFailed},
        {"HTTPS://127.0.0.1:" + port + "/sync", kConnectFailed},
        {"ftp://127.0.0.1:" + port + "/sync", kConnectFailed},
        // Ports are refused, never wrapped into another one.
        {"http://127.0.0.1:" + wrapped + "/sync", kConnectFailed},
        {"http://127.0.0.1:0/sync", kConnectFailed},
        {"http://127.0.0.1:-1/sync", kConnectFailed},
    };
    WriteSave("slot.dat", kLocalSave, kLocalTime);
    for (const auto& c : cases) {
        EXPECT_EQ(Sync("slot.dat", c.server), c.result) << c.server;
    }
    EXPECT_TRUE(m_server.Requests().empty());
    m_server.SetInfo("NG,spoken");
    EXPECT_EQ(Sync("slot.dat", "HTTP://127.0.0.1:" + port + "/sync"), "spoken");
}

TEST_F(SyncTest, ADownloadThatNeverAnswersTimesOut)
{
    TestHttpServer::Reply silent;
    silent.silent = true;
    WriteSave("slot.dat", kLocalSave, kLocalTime);
    m_server.SetInfo("OK,2000000000");
    m_server.SetDownload(silent);
    // Once the server holds the download request, the exchange's 1 ms sleeps advance a
    // virtual clock, so its time-out passes at once whatever the machine's speed.
    std::mutex mutex;
    std::unique_ptr<platform::VirtualClock> clock;
    m_server.SetDownloadHook([&] {
        std::lock_guard<std::mutex> lock(mutex);
        clock = std::make_unique<platform::VirtualClock>(platform::NowMilliseconds());
    });
    EXPECT_EQ(Sync("slot.dat", m_server.Url("/sync/save.php")), kExchangeFailed);
    {
        std::lock_guard<std::mutex> lock(mutex);
        ASSERT_TRUE(clock);
        clock.reset();
    }
    EXPECT_EQ(ReadRaw("slot.dat"), kLocalSave);
}

TEST_F(SyncTest, ANewerLocalSaveIsUploadedAsAMultipartForm)
{
    const std::string bytes = std::string("BOWS\xe8\x03\0\0\r\n--1600000000\r\n", 24);
    WriteSave("sub/slot.dat", bytes, kLocalTime);
    m_server.SetInfo("OK,0");
    m_server.SetUpload("OK,stored");
    EXPECT_EQ(Sync("sub\\slot.dat", m_server.Url("/sync/save.php")), "");

    const auto requests = m_server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    const TestHttpServer::Request& post = requests[1];
    EXPECT_EQ(post.method, "POST");
    EXPECT_EQ(post.target, "/sync/save.php");
    const std::string prefix = "multipart/form-data; boundary=";
    const std::string contentType = post.headers.count("content-type") ? post.headers.at("content-type") : "";
    ASSERT_EQ(contentType.compare(0, prefix.size(), prefix), 0) << contentType;
    const std::string line = "--" + contentType.substr(prefix.size());
    const std::string part = "Content-Disposition: form-data; name=";
    // The values go as they are; the file part names the file as the script did.
    EXPECT_EQ(post.body, line + "\r\n" + part + "\"mode\"\r\n\r\nup\r\n" +
                             line + "\r\n" + part + "\"appname\"\r\n\r\nmy game\r\n" +
                             line + "\r\n" + part + "\"id\"\r\n\r\nuser@example\r\n" +
                             line + "\r\n" + part + "\"pass\"\r\n\r\np&ss w\r\n" +
                             line + "\r\n" + part + "\"filename\"\r\n\r\nslot.dat\r\n" +
                             line + "\r\n" + part + "\"filetime\"\r\n\r\n1600000000\r\n" +
                             line + "\r\n" + part + "\"file\"; filename=\"sub\\slot.dat\"\r\n"
                             "Content-Type: application/octet-stream\r\n\r\n" + bytes + "\r\n" +
                             line + "--\r\n");
    EXPECT_EQ(ReadRaw("sub/slot.dat"), bytes);
}

TEST_F(SyncTest, TheUploadAnswerDecidesTheResult)
{
    const struct {
        const char* answer;
        const char* result;
    } cases[] = {
        {"OK", ""},
        {"OK,anything", ""},
        {"OK\r\n", kBadUploadAnswer},
        {"NG,quota exceeded", "quota exceeded"},
        {"NG", kBadUploadAnswer},
        {"", kBadUploadAnswer},
    };
    WriteSave("slot.dat", kLocalSave, kLocalTime);
    m_server.SetInfo("OK,0");
    for (const auto& c : cases) {
        m_server.SetUpload(c.answer);
        EXPECT_EQ(Sync("slot.dat", m_server.Url("/up")), c.result) << c.answer;
    }
}

TEST_F(SyncTest, TheFileTimeIsLocalTimeReadBackWithoutDaylightSaving)
{
    // Central European time: summer time on 13 September, standard time on 26 January.
    SetZone("CET-1CEST,M3.5.0,M10.5.0/3");
    const struct {
        time_t written;
        const char* sent;
    } cases[] = {
        {kLocalTime, "1600003600"},
        {1580000000, "1580000000"},
    };
    m_server.SetInfo("OK,0");
    for (const auto& c : cases) {
        WriteSave("slot.dat", kLocalSave, c.written);
        ASSERT_EQ(Sync("slot.dat", m_server.Url("/up")), "");
        const std::string body = m_server.Requests().back().body;
        EXPECT_NE(body.find("name=\"filetime\"\r\n\r\n" + std::string(c.sent) + "\r\n"), std::string::npos) << c.sent;
    }
}

TEST_F(SyncTest, FailuresBeforeAnyTransferNameTheirCause)
{
    // A port that nobody listens on any more.
    const platform::SocketHandle socket = platform::CreateTcpSocket();
    uint16_t closedPort = 0;
    ASSERT_FALSE(platform::BindSocket(socket, platform::kLoopbackAddress, 0));
    ASSERT_FALSE(platform::GetLocalPort(socket, closedPort));
    platform::CloseSocket(socket);
    // The refusal arrives after the non-blocking connect has begun.
    EXPECT_EQ(Sync("slot.dat", "http://127.0.0.1:" + std::to_string(closedPort) + "/sync"), kExchangeFailed);

    EXPECT_EQ(Sync("slot.dat", "http://bad host/sync"), kConnectFailed);
    // Without a "/" after the host there is no host to connect to.
    EXPECT_EQ(Sync("slot.dat", "http://127.0.0.1"), kConnectFailed);
    // Names stay inside the save directory: nothing is asked of the server.
    EXPECT_EQ(Sync("..\\outside.dat", m_server.Url("/sync")), kCannotOpen);
    EXPECT_TRUE(m_server.Requests().empty());

    // A server copy older than a missing file (time 0) asks for an upload of nothing.
    m_server.SetInfo("OK,-1");
    EXPECT_EQ(Sync("missing.dat", m_server.Url("/sync")), kCannotOpen);

    // A local file larger than any save is neither read nor sent: no slot of the player's, it is
    // left out, and a server without a copy has nothing to send.
    WriteSave("huge.dat", kLocalSave, kLocalTime);
    std::filesystem::resize_file(PathOf("huge.dat"), CSaveData::kMaxFileSize + 1);
    m_server.SetInfo("OK,0");
    const std::size_t asked = m_server.Requests().size();
    EXPECT_EQ(Sync("huge.dat", m_server.Url("/sync")), "");
    EXPECT_EQ(m_server.Requests().size(), asked + 1);
    EXPECT_EQ(std::count(m_host.log.begin(), m_host.log.end(), std::string("2:") + kLeftOut + "huge.dat"), 1);
    // The global data's file of that size the same: no save to keep in step.
    WriteSave("saveg.dat", kLocalSave, kLocalTime);
    std::filesystem::resize_file(PathOf("saveg.dat"), CSaveData::kMaxFileSize + 1);
    EXPECT_EQ(Sync("saveg.dat", m_server.Url("/sync")), kCannotOpen);
    EXPECT_EQ(m_server.Requests().size(), asked + 2);
}

} // namespace
} // namespace vordane::test
