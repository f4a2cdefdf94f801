// [httpget] and [httppost] against a small HTTP server on the loopback interface: the wait of
// status 8 while the request runs, the result variables, the completion block and cancelling.
#include "tests/support/EngineTest.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include "classes/common/script/CVordaneVariables.h"
#include "classes/common/settings/CDynamicVariables.h"
#include "classes/native/net/CHttpSocket.h"
#include "platform/clock/Clock.h"
#include "platform/net/Socket.h"
#include "tests/http_server/TestHttpServer.h"
#include "tests/support/EndedProcess.h"
#include "tests/support/TempDir.h"

namespace vordane::test {

namespace {

class HttpTagsTest : public EngineTest {
protected:
    // A UTF-8 game, so that the engine's texts in variables compare with our literals.
    void SetUp() override
    {
        EngineTest::SetUp();
        CDynamicVariables::GetInstance()->SetString("ini.Charset", "utf-8");
    }

    // Frames until the engine leaves the HTTP wait. The answer comes from the server's own
    // thread, so between frames the test gives it real time, within a generous bound; the game's
    // clock stands still while it waits (betweenFrames may move it on), so that however slowly a
    // busy machine runs that thread, the request's time-out does not pass first.
    // The number of frames that ran in the wait.
    int RunWhileRequesting(const std::function<void()>& betweenFrames = nullptr)
    {
        int waiting = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            Frame(m_engine->GetStatus() == CVordane::STATUS_HTTP ? m_now : m_now + 16);
            if (m_engine->GetStatus() != CVordane::STATUS_HTTP) {
                return waiting;
            }
            ++waiting;
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "the request never ended";
                return waiting;
            }
            if (betweenFrames) {
                betweenFrames();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    std::string Text(const char* name) const { return m_engine->GetVariables()->GetText(name); }
    int Int(const char* name) const { return m_engine->GetVariables()->GetInt(name); }
    void SetText(const char* name, const std::string& text) { m_engine->GetVariables()->SetText(name, text); }
};

std::string RequestLine(const TestHttpServer::Request& request)
{
    return request.method + " " + request.target;
}

} // namespace

TEST_F(HttpTagsTest, AGetWaitsWithoutBlockingAndStoresTheAnswer)
{
    TestHttpServer server(
        [](const TestHttpServer::Request&) { return TestHttpServer::Respond(404, "no such page"); });
    Write("main.iet", "[httpget url=\"" + server.Url("/a/./b/../page?x=1&y=2") +
                          "\" varname_code=t.code varname_data=t.data header_key0=X-First header_value0=1"
                          " header_key2=X-Third header_value2=3]\n"
                          "[macrodel file=after]\n");
    ASSERT_FALSE(Boot());
    Frame(2000);
    // The request is on its way; the script waits for it while frames go on.
    ASSERT_EQ(m_engine->GetStatus(), CVordane::STATUS_HTTP);
    EXPECT_EQ(Int("s.http.cancel"), 0);
    EXPECT_TRUE(LogLinesWith("macrodel").empty());

    // The results are stored in one frame; the wait ends in the next. The game's clock stands still
    // meanwhile, as in RunWhileRequesting.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (Text("t.code").empty() && std::chrono::steady_clock::now() < deadline) {
        Frame(m_now);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(m_engine->GetStatus(), CVordane::STATUS_HTTP);
    EXPECT_EQ(Int("t.code"), 404);
    EXPECT_EQ(Text("t.data"), "no such page");
    RunFrames(2);
    EXPECT_EQ(LogLinesWith("macrodel file=\"after\"").size(), 1u);

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(RequestLine(requests[0]), "GET /a/page?x=1&y=2");
    // Extra headers stop at the first missing number.
    EXPECT_EQ(requests[0].headers.at("x-first"), "1");
    EXPECT_EQ(requests[0].headers.count("x-third"), 0u);
    EXPECT_EQ(requests[0].headers.at("user-agent"), "CHttpSocket/1.0 (Windows) Vordane Framework");
}

TEST_F(HttpTagsTest, ADownloadGoesToTheFileAndTheCompletionBlockRuns)
{
    TestHttpServer server(
        [](const TestHttpServer::Request&) { return TestHttpServer::Respond(200, std::string("bin\0ary", 7)); });
    Write("main.iet", "[httpget url=\"" + server.Url("/file") +
                          "\" filename=got.bin varname_code=t.code varname_data=t.data label=done call=1]\n"
                          "[macrodel file=after]\n"
                          "[exit]\n"
                          "*done\n"
                          "[macrodel file=done]\n"
                          "[return]\n");
    ASSERT_FALSE(Boot());
    m_engine->GetVariables()->SetText("t.data", "old");
    Frame(2000);
    RunWhileRequesting();
    RunFrames(5);
    EXPECT_EQ(Int("t.code"), 200);
    EXPECT_EQ(Text("t.data"), "");
    EXPECT_EQ(Read("got.bin"), std::string("bin\0ary", 7));
    // The completion block is called once the results are stored; the script then goes on.
    const auto done = LogLinesWith("macrodel file=");
    ASSERT_EQ(done.size(), 2u) << LogText();
    EXPECT_NE(done[0].find("done"), std::string::npos);
    EXPECT_NE(done[1].find("after"), std::string::npos);
}

TEST_F(HttpTagsTest, APostSendsFormTextOrAMultipartBody)
{
    TestHttpServer server([](const TestHttpServer::Request&) { return TestHttpServer::Respond(200, "thanks"); });
    Write("sub/up.bin", std::string("up\0load", 7));
    Write("main.iet", "[httppost url=\"" + server.Url("/form") +
                          "\" key0=a value0=\"x&y=z\" key1=b value1=2 varname_code=t.form]\n"
                          "[httppost url=\"" + server.Url("/multi") +
                          "\" key0=name value0=v key1=up file1=\"sub\\\\up.bin\" varname_code=t.multi]\n"
                          "[httppost url=\"" + server.Url("/partial") +
                          "\" key0=a key1=b file1=missing.bin key2=c value2=3 varname_code=t.partial]\n");
    ASSERT_FALSE(Boot());
    Frame(2000);
    for (int request = 0; request < 3; ++request) {
        RunWhileRequesting();
    }
    RunFrames(2);
    EXPECT_EQ(Int("t.form"), 200);
    EXPECT_EQ(Int("t.multi"), 200);
    EXPECT_EQ(Int("t.partial"), 200);

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    // Values go unencoded, joined by "&".
    EXPECT_EQ(requests[0].headers.at("content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(requests[0].body, "a=x&y=z&b=2");

    const std::string prefix = "multipart/form-data; boundary=";
    const std::string contentType = requests[1].headers.at("content-type");
    ASSERT_EQ(contentType.compare(0, prefix.size(), prefix), 0);
    const std::string line = "--" + contentType.substr(prefix.size());
    EXPECT_EQ(requests[1].body, line + "\r\nContent-Disposition: form-data; name=\"name\"\r\n\r\nv\r\n" + line +
                                    "\r\nContent-Disposition: form-data; name=\"up\"; filename=\"up.bin\"\r\n\r\n" +
                                    std::string("up\0load", 7) + "\r\n" + line + "--\r\n");

    // Fields that cannot be sent are reported without a script position and left out.
    EXPECT_EQ(requests[2].body, "c=3");
    for (const std::string message : {"httppostタグ key0パラメータに対応する value0パラメータまたは file0パラメータがありません。",
                                      "httppostタグ file1パラメータで指定されたファイルが見つかりません。"}) {
        const auto lines = LogLinesWith(message);
        ASSERT_EQ(lines.size(), 1u) << message;
        EXPECT_EQ(lines[0], message);
    }
}

TEST_F(HttpTagsTest, FailuresStoreANegativeCodeAndTheirText)
{
    TestHttpServer cut([](const TestHttpServer::Request&) {
        TestHttpServer::Reply reply;
        reply.pieces = {"HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\npart"};
        reply.close = true;
        return reply;
    });
    const platform::SocketHandle socket = platform::CreateTcpSocket();
    uint16_t closedPort = 0;
    ASSERT_FALSE(platform::BindSocket(socket, platform::kLoopbackAddress, 0));
    ASSERT_FALSE(platform::GetLocalPort(socket, closedPort));
    platform::CloseSocket(socket);

    Write("main.iet", "[httpget url=\"http://bad host/x\" varname_code=t.c1 varname_data=t.d1]\n"
                      "[httpget url=\"http://127.0.0.1\" varname_code=t.c2 varname_data=t.d2]\n"
                      "[httpget url=\"" + cut.Url("/") +
                          "\" varname_code=t.c3 varname_data=t.d3]\n"
                      "[httpget url=\"http://127.0.0.1:" + std::to_string(closedPort) +
                          "/\" varname_code=t.c4 varname_data=t.d4]\n"
                      "[httpget url=$t.injected varname_code=t.c5 varname_data=t.d5]\n");
    ASSERT_FALSE(Boot());
    m_engine->GetVariables()->SetText("t.injected", "http://127.0.0.1/a\r\nX-Injected: 1");
    Frame(2000);
    for (int request = 0; request < 5; ++request) {
        RunWhileRequesting();
    }
    EXPECT_EQ(Int("t.c1"), -1);
    EXPECT_EQ(Text("t.d1").rfind("ドメインが見つからないか、不正なURLです(115,11001)", 0), 0u) << Text("t.d1");
    EXPECT_EQ(Int("t.c2"), -1);
    EXPECT_EQ(Text("t.d2").rfind("ドメインが見つからないか、不正なURLです(115,", 0), 0u) << Text("t.d2");
    EXPECT_EQ(Int("t.c3"), -3);
    EXPECT_EQ(Text("t.d3").rfind("サーバからの受信に失敗しました(160,", 0), 0u) << Text("t.d3");
    // A refusal arrives after the non-blocking connect has begun: it fails the sending.
    EXPECT_EQ(Int("t.c4"), -2);
    EXPECT_EQ(Text("t.d4"), "サーバとの通信に失敗しました(293,10061)");
    EXPECT_EQ(Int("t.c5"), -1);
    EXPECT_EQ(Text("t.d5").rfind("ドメインが見つからないか、不正なURLです(108,", 0), 0u) << Text("t.d5");
}

TEST_F(HttpTagsTest, CancellingEndsTheWaitAndLeavesTheResultsAlone)
{
    TestHttpServer server([](const TestHttpServer::Request& request) {
        if (request.target == "/slow") {
            TestHttpServer::Reply reply;
            reply.silent = true;
            return reply;
        }
        return TestHttpServer::Respond(200, "second");
    });
    Write("main.iet", "[httpget url=\"" + server.Url("/slow") +
                          "\" varname_code=t.code varname_data=t.data label=never]\n"
                      "[httpget url=\"" + server.Url("/fast") +
                          "\" varname_code=t.code2 varname_data=t.data2]\n"
                      "[macrodel file=end]\n"
                      "[exit]\n"
                      "*never\n"
                      "[macrodel file=never]\n");
    ASSERT_FALSE(Boot());
    m_engine->GetVariables()->SetText("t.code", "untouched");
    Frame(2000);
    Frame(2016);
    ASSERT_EQ(m_engine->GetStatus(), CVordane::STATUS_HTTP);
    // As a Lua hook would.
    m_engine->GetVariables()->SetInt("s.http.cancel", 1);
    Frame(2032);
    EXPECT_EQ(m_engine->GetStatus(), CVordane::STATUS_RUN);
    // The next [httpget] starts normally, the cancel flag back at 0.
    Frame(2048);
    EXPECT_EQ(m_engine->GetStatus(), CVordane::STATUS_HTTP);
    EXPECT_EQ(Int("s.http.cancel"), 0);
    RunWhileRequesting();
    RunFrames(2);
    EXPECT_EQ(Text("t.code"), "untouched");
    EXPECT_EQ(Text("t.data2"), "second");
    EXPECT_EQ(LogLinesWith("macrodel file=\"end\"").size(), 1u);
    EXPECT_TRUE(LogLinesWith("macrodel file=\"never\"").empty());
}

TEST_F(HttpTagsTest, ASecondRequestWhileOneRunsIsIgnoredAndTheWaitStillEnds)
{
    TestHttpServer server([](const TestHttpServer::Request&) { return TestHttpServer::Respond(200, "first"); });
    Write("main.iet", "[lua]\n"
                      "fired = false\n"
                      "function again(lua)\n"
                      "  if lua:getScriptStatus() == 8 and not fired then\n"
                      "    fired = true\n"
                      "    lua:tag({'httpget', url = '" + server.Url("/second") + "', varname_code = 't.second'})\n"
                      "  end\n"
                      "end\n"
                      "function setup(lua) lua:setEventHandler({onEnterFrame = 'again'}) end\n"
                      "[/lua]\n"
                      "[calllua function=setup]\n"
                      "[httpget url=\"" + server.Url("/first") +
                          "\" varname_code=t.code varname_data=t.data]\n"
                      "[macrodel file=after]\n");
    ASSERT_FALSE(Boot());
    Frame(2000);
    RunWhileRequesting();
    RunFrames(3);
    EXPECT_EQ(Text("t.data"), "first");
    EXPECT_EQ(Text("t.second"), "");
    EXPECT_EQ(LogLinesWith("macrodel file=\"after\"").size(), 1u);
    EXPECT_EQ(m_engine->GetStatus(), CVordane::STATUS_EXIT);
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].target, "/first");
}

TEST_F(HttpTagsTest, AServerThatNeverAnswersEndsTheWaitWithATimeOut)
{
    // Once the server holds the request, time runs on a virtual clock that each frame moves on
    // by a second, so the 30-second time-out passes in a few frames.
    std::mutex mutex;
    std::unique_ptr<platform::VirtualClock> clock;
    TestHttpServer server([&](const TestHttpServer::Request&) {
        std::lock_guard<std::mutex> lock(mutex);
        clock = std::make_unique<platform::VirtualClock>(platform::NowMilliseconds());
        TestHttpServer::Reply reply;
        reply.silent = true;
        return reply;
    });
    Write("main.iet", "[httpget url=\"" + server.Url("/") +
                          "\" varname_code=t.code varname_data=t.data]\n");
    ASSERT_FALSE(Boot());
    Frame(2000);
    RunWhileRequesting([&] {
        std::lock_guard<std::mutex> lock(mutex);
        if (clock) {
            clock->Advance(1000);
        }
    });
    {
        std::lock_guard<std::mutex> lock(mutex);
        ASSERT_TRUE(clock);
        clock.reset();
    }
    EXPECT_EQ(Int("t.code"), -3);
    EXPECT_EQ(Text("t.data").rfind("サーバからの受信に失敗しました(378,", 0), 0u) << Text("t.data");
}

TEST_F(HttpTagsTest, FilesToWriteOrSendStayInsideTheGameAndSaveFolders)
{
    TestHttpServer server([](const TestHttpServer::Request&) { return TestHttpServer::Respond(200, "payload"); });
    const std::string outside = (std::filesystem::path(m_directory).parent_path() /
                                 ("outside-" + std::filesystem::path(m_directory).filename().string() + ".txt"))
                                    .string();
    std::ofstream(outside) << "private";
    std::filesystem::create_directories(m_saveDirectory);
    const std::string inSave = m_saveDirectory + "/got.bin";
    const std::string escaped = "escaped-" + std::filesystem::path(m_directory).filename().string() + ".bin";
    const std::string outsideMessage =
        "ゲームのフォルダとセーブのフォルダの外のファイルは扱えません（\"..\"は使えません）。";
    const struct {
        std::string tag; // completed with the URL and the result variables
        int code;
        const char* data;
        const char* logged; // after "main.iet(line): ", "" for nothing
        const char* body;   // of the request the server received, nullptr for none
    } cases[] = {
        {"httpget filename=\"" + outside + "\"", -1, "ドメインが見つからないか、不正なURLです(204,10013)",
         "[httpget] filename: ", nullptr},
        {"httpget filename=../" + escaped, -1, "ドメインが見つからないか、不正なURLです(204,10013)",
         "[httpget] filename: ", nullptr},
        {"httpget filename=\"" + inSave + "\"", 200, "", "", ""},
        {"httpget filename=here.bin", 200, "", "", ""},
        // A file the tag may not reach is left out like a missing one; the rest goes.
        {"httppost key0=a value0=1 key1=f file1=\"" + outside + "\"", 200, "payload", "[httppost] file1: ", "a=1"},
        {"httppost key0=a value0=1 key1=f file1=../../etc/hostname", 200, "payload", "[httppost] file1: ", "a=1"},
    };
    std::string script;
    for (size_t n = 0; n < std::size(cases); ++n) {
        script += "[" + cases[n].tag + " url=\"" + server.Url("/x") + "\" varname_code=t.c" + std::to_string(n) +
            " varname_data=t.d" + std::to_string(n) + "]\n";
    }
    Write("main.iet", script);
    ASSERT_FALSE(Boot());
    Frame(2000);
    for (size_t n = 0; n < std::size(cases); ++n) {
        RunWhileRequesting();
    }
    const auto received = server.Requests();
    size_t request = 0;
    for (size_t n = 0; n < std::size(cases); ++n) {
        const auto& c = cases[n];
        SCOPED_TRACE(c.tag);
        EXPECT_EQ(Int(("t.c" + std::to_string(n)).c_str()), c.code);
        EXPECT_EQ(Text(("t.d" + std::to_string(n)).c_str()), c.data);
        const std::string position = "main.iet(" + std::to_string(n + 1) + "): ";
        const auto lines = LogLinesWith(position + "[");
        if (c.logged[0] == '\0') {
            EXPECT_TRUE(lines.empty()) << LogText();
        } else {
            ASSERT_EQ(lines.size(), 1u) << LogText();
            EXPECT_EQ(lines[0], position + c.logged + outsideMessage);
        }
        if (c.body != nullptr) {
            ASSERT_LT(request, received.size());
            EXPECT_EQ(received[request++].body, c.body);
        }
    }
    EXPECT_EQ(request, received.size());
    std::ifstream kept(outside);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "private");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(m_directory).parent_path() / escaped));
    EXPECT_EQ(Read("here.bin"), "payload");
    std::ifstream saved(inSave);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(saved), {}), "payload");
    std::filesystem::remove(outside);
}

TEST_F(HttpTagsTest, ADownloadLandsInTheFolderTheRequestCheckedWhateverItsPathLeadsToLater)
{
    const TempDir outside("download-outside");
    const struct {
        const char* folder; // the game's own; also the request's path
        bool swapped;       // replaced by a link to outside once the request is under way
        bool whole;         // the body arrives whole, else it is cut short
        int code;
    } cases[] = {
        {"mine", false, true, 200},
        {"swapped", true, true, 200},
        {"cut", true, false, -3},
    };
    const std::string game = m_directory;
    TestHttpServer server([&](const TestHttpServer::Request& request) {
        for (const auto& c : cases) {
            if (request.target != std::string("/") + c.folder) {
                continue;
            }
            if (c.swapped) {
                std::filesystem::rename(game + "/" + c.folder, game + "/" + c.folder + "-moved");
                std::filesystem::create_directory_symlink(outside.Path(), game + "/" + c.folder);
            }
            if (!c.whole) {
                TestHttpServer::Reply reply;
                reply.pieces = {"HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\npart"};
                reply.close = true;
                return reply;
            }
        }
        return TestHttpServer::Respond(200, "payload");
    });
    outside.Write("x.bin", "private");
    std::string script;
    for (const auto& c : cases) {
        std::filesystem::create_directory(m_directory + "/" + c.folder);
        script += std::string("[httpget url=\"") + server.Url(std::string("/") + c.folder) + "\" filename=" + c.folder +
                  "/x.bin varname_code=t." + c.folder + "]\n";
    }
    // A link where the file itself goes is replaced by the download, never followed.
    std::filesystem::create_symlink(outside.PathOf("x.bin"), m_directory + "/mine/planted.bin");
    script += "[httpget url=\"" + server.Url("/planted") + "\" filename=mine/planted.bin varname_code=t.planted]\n";
    Write("main.iet", script);
    ASSERT_FALSE(Boot());
    Frame(2000);
    for (size_t n = 0; n <= std::size(cases); ++n) {
        RunWhileRequesting();
    }
    EXPECT_EQ(Int("t.mine"), 200);
    EXPECT_EQ(Read("mine/x.bin"), "payload");
    EXPECT_EQ(Int("t.planted"), 200);
    EXPECT_FALSE(std::filesystem::is_symlink(m_directory + "/mine/planted.bin"));
    EXPECT_EQ(Read("mine/planted.bin"), "payload");
    EXPECT_EQ(Int("t.swapped"), 200);
    EXPECT_EQ(Read("swapped-moved/x.bin"), "payload");
    EXPECT_EQ(Int("t.cut"), -3);
    EXPECT_FALSE(Exists("cut-moved/x.bin")) << "a cut download is removed where it was written";
    EXPECT_EQ(outside.Read("x.bin"), "private");
}

// A download named by the game, with its old file or none, and what a server makes of it: only
// a whole body takes the file's place, with the old file's permissions; nothing is left beside it
// otherwise, not even what an earlier download cut by the program's death left there hours ago.
TEST_F(HttpTagsTest, ADownloadReplacesTheFileOnlyOnceItsWholeBodyIsIn)
{
    const pid_t ended = EndedProcessId();
    ASSERT_GT(ended, 0);
    const std::string ok = "HTTP/1.1 200 OK\r\n";
    const struct {
        const char* name;                // the request's path and the download's folder
        std::vector<std::string> pieces; // sent one by one, then the connection closes
        int code;
    } cases[] = {
        {"whole", {ok + "Content-Length: 3\r\n\r\n", "new"}, 200},
        {"cut", {ok + "Content-Length: 100000\r\n\r\n0123456789"}, -3},
        // A chunk-size line past what the client keeps, after a good chunk.
        {"broken", {ok + "Transfer-Encoding: chunked\r\n\r\n3\r\nnew\r\n", "5;" + std::string(5000, 'x')}, -3},
    };
    TestHttpServer server([&](const TestHttpServer::Request& request) {
        TestHttpServer::Reply reply;
        for (const auto& c : cases) {
            if (request.target == std::string("/") + c.name) {
                reply.pieces = c.pieces;
            }
        }
        reply.close = true;
        return reply;
    });
    std::string script;
    for (const auto& c : cases) {
        for (const char* old : {"-over", "-fresh"}) {
            const std::string folder = c.name + std::string(old);
            std::filesystem::create_directory(m_directory + "/" + folder);
            Write(folder + "/" + TemporaryFileOf(ended), "part of an earlier download");
            SetUntouchedFor(m_directory + "/" + folder + "/" + TemporaryFileOf(ended), 2 * 60 * 60);
            if (old == std::string("-over")) {
                Write(folder + "/keep.dat", "old");
                std::filesystem::permissions(m_directory + "/" + folder + "/keep.dat",
                                             std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
            }
            script += "[httpget url=\"" + server.Url(std::string("/") + c.name) + "\" filename=" + folder +
                "/keep.dat varname_code=t." + folder + " varname_data=t.data label=done call=1]\n";
        }
    }
    script += "[exit]\n*done\n[var name=t.done data=$t.done+1]\n[return]\n";
    Write("main.iet", script);
    ASSERT_FALSE(Boot());
    Frame(2000);
    // Each completion block runs in a frame of its own between the requests.
    for (int round = 0; round < 100 && m_engine->GetStatus() != CVordane::STATUS_EXIT; ++round) {
        RunWhileRequesting();
    }
    // The scenario sees what it always saw: the code, and its completion block each time.
    EXPECT_EQ(Int("t.done"), static_cast<int>(2 * std::size(cases)));
    for (const auto& c : cases) {
        for (const bool over : {true, false}) {
            const std::string folder = c.name + std::string(over ? "-over" : "-fresh");
            SCOPED_TRACE(folder);
            const bool whole = c.code > 0;
            EXPECT_EQ(Int(("t." + folder).c_str()), c.code);
            std::vector<std::string> names;
            for (const auto& entry : std::filesystem::directory_iterator(m_directory + "/" + folder)) {
                names.push_back(entry.path().filename().string());
            }
            EXPECT_EQ(names, (over || whole ? std::vector<std::string>{"keep.dat"} : std::vector<std::string>()));
            if (over || whole) {
                EXPECT_EQ(Read(folder + "/keep.dat"), whole ? "new" : "old");
            }
            if (over) {
                EXPECT_EQ(std::filesystem::status(m_directory + "/" + folder + "/keep.dat").permissions(),
                          std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
            }
        }
    }
}

// The game's own [httpget] with both names from variables (a slot's, say) that lead to the game's
// start script: the body takes its place, but not its execute bits, nor more than the umask lets a
// new file have; a private file it replaces stays private.
TEST_F(HttpTagsTest, ADownloadThatReplacesAProgramLeavesNoProgram)
{
    TestHttpServer server([](const TestHttpServer::Request&) { return TestHttpServer::Respond(200, "echo server"); });
    const struct {
        const char* name;
        int before;
        std::filesystem::perms after;
    } cases[] = {
        {"start.sh", 0755, std::filesystem::perms(0644)},
        {"everyone.dat", 0666, std::filesystem::perms(0644)},
        {"news.dat", 0600, std::filesystem::perms(0600)},
        {"shared.dat", 0644, std::filesystem::perms(0644)},
    };
    std::string script;
    for (const auto& c : cases) {
        Write(c.name, "old");
        std::filesystem::permissions(m_directory + "/" + c.name, std::filesystem::perms(c.before));
        script += std::string("[var name=t.u data=\"") + server.Url("/body") + "\"]\n[var name=t.f data=" + c.name +
            "]\n[httpget url=$t.u filename=$t.f varname_code=t.code varname_data=t.data]\n";
    }
    Write("main.iet", script + "[exit]\n");
    const mode_t saved = umask(022);
    ASSERT_FALSE(Boot());
    Frame(2000);
    for (int round = 0; round < 100 && m_engine->GetStatus() != CVordane::STATUS_EXIT; ++round) {
        RunWhileRequesting();
    }
    umask(saved);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Read(c.name), "echo server");
        EXPECT_EQ(std::filesystem::status(m_directory + "/" + c.name).permissions(), c.after);
    }
}

// A request that stops half-way through the body, by the scenario's cancel or by the time-out,
// leaves the old file (or none) as it was.
TEST_F(HttpTagsTest, ADownloadCancelledOrTimedOutMidBodyLeavesTheOldFile)
{
    const std::string partial = "0123456789";
    TestHttpServer server([&](const TestHttpServer::Request&) {
        // Part of the body, then the connection stays open and silent.
        TestHttpServer::Reply reply;
        reply.pieces = {"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + partial};
        return reply;
    });
    const std::vector<std::string> folders = {"cancel-over", "cancel-fresh", "timeout-over", "timeout-fresh"};
    std::string script;
    for (const std::string& folder : folders) {
        std::filesystem::create_directory(m_directory + "/" + folder);
        if (folder.find("-over") != std::string::npos) {
            Write(folder + "/keep.dat", "old");
        }
        script += "[httpget url=\"" + server.Url("/" + folder) + "\" filename=" + folder + "/keep.dat varname_code=t." +
            folder + " varname_data=t.data-" + folder + "]\n";
    }
    Write("main.iet", script);
    ASSERT_FALSE(Boot());
    for (const std::string& folder : folders) {
        SetText(("t." + folder).c_str(), "untouched");
    }
    // Whichever request runs acts once the part of its body is on the disk.
    const auto holdsPart = [&](const std::string& folder) {
        for (const auto& entry : std::filesystem::directory_iterator(m_directory + "/" + folder)) {
            if (Read(folder + "/" + entry.path().filename().string()) == partial) {
                return true;
            }
        }
        return false;
    };
    Frame(2000);
    for (size_t n = 0; n < folders.size(); ++n) {
        RunWhileRequesting([&] {
            for (const std::string& folder : folders) {
                if (!holdsPart(folder)) {
                    continue;
                }
                if (folder.rfind("cancel", 0) == 0) {
                    m_engine->GetVariables()->SetInt("s.http.cancel", 1);
                } else {
                    // The next frame comes after the 30 seconds without progress.
                    m_now += CHttpSocket::kDefaultTimeout;
                }
            }
        });
    }
    for (const std::string& folder : folders) {
        SCOPED_TRACE(folder);
        const bool over = folder.find("-over") != std::string::npos;
        if (folder.rfind("cancel", 0) == 0) {
            EXPECT_EQ(Text(("t." + folder).c_str()), "untouched");
        } else {
            EXPECT_EQ(Int(("t." + folder).c_str()), -3);
            EXPECT_EQ(Text(("t.data-" + folder).c_str()).rfind("サーバからの受信に失敗しました(378,", 0), 0u);
        }
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_directory + "/" + folder)) {
            names.push_back(entry.path().filename().string());
        }
        EXPECT_EQ(names, (over ? std::vector<std::string>{"keep.dat"} : std::vector<std::string>()));
        if (over) {
            EXPECT_EQ(Read(folder + "/keep.dat"), "old");
        }
    }
}

TEST_F(HttpTagsTest, OnlyPlainHttpToAPortOfTheRangeIsRequested)
{
    TestHttpServer server([](const TestHttpServer::Request&) { return TestHttpServer::Respond(200, "answer"); });
    const std::string port = std::to_string(server.Port());
    const std::string wrapped = std::to_string(server.Port() + 65536);
    Write("main.iet",
          "[httpget url=\"https://127.0.0.1:" + port +
              "/\" varname_code=t.c1 varname_data=t.d1]\n"
              "[httpget url=\"http://127.0.0.1:" +
              wrapped +
              "/\" varname_code=t.c2 varname_data=t.d2]\n"
              "[httppost url=\"ftp://127.0.0.1:" +
              port +
              "/\" key0=a value0=1 varname_code=t.c3 varname_data=t.d3]\n"
              "[httpget url=\"HTTP://127.0.0.1:" +
              port + "/\" varname_code=t.c4 varname_data=t.d4]\n");
    ASSERT_FALSE(Boot());
    Frame(2000);
    for (int request = 0; request < 4; ++request) {
        RunWhileRequesting();
    }
    EXPECT_EQ(Int("t.c1"), -1);
    EXPECT_EQ(Text("t.d1"), "ドメインが見つからないか、不正なURLです(204,10043)");
    EXPECT_EQ(Int("t.c2"), -1);
    EXPECT_EQ(Text("t.d2"), "ドメインが見つからないか、不正なURLです(204,10049)");
    EXPECT_EQ(Int("t.c3"), -1);
    EXPECT_EQ(Text("t.d3"), "ドメインが見つからないか、不正なURLです(204,10043)");
    EXPECT_EQ(Int("t.c4"), 200);
    EXPECT_EQ(Text("t.d4"), "answer");
    EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(HttpTagsTest, TheSaveServerPasswordIsASecretBeforeAnythingShowsIt)
{
    // As if typed into a dialog: the script never wrote the password itself.
    Write("main.iet",
          "[unison server=\"http://127.0.0.1/\" appname=a id=$t.pw pass=$t.pw file=slot.dat]\n"
          "[var name=t.copy data=$t.pw]\n");
    ASSERT_FALSE(Boot());
    m_engine->GetVariables()->SetText("t.pw", "hunter2");
    Frame(2000);
    RunFrames(2);
    EXPECT_EQ(LogText().find("hunter2"), std::string::npos) << LogText();
    EXPECT_EQ(LogLinesWith("id=\"$t.pw\"(***)").size(), 1u) << LogText();
    // Whatever shows variables to a developer (the debug server's list and single values).
    EXPECT_EQ(m_engine->RedactSecrets(Text("t.copy")), "***");
}

TEST_F(HttpTagsTest, TheSaveServerPasswordNeverReachesTheTrace)
{
    Write("main.iet", "[unison server=\"http://127.0.0.1/\" appname=a id=me pass=secret file=slot.dat]\n");
    ASSERT_FALSE(Boot());
    Frame(2000);
    EXPECT_EQ(LogText().find("secret"), std::string::npos) << LogText();
    EXPECT_EQ(LogLinesWith("pass=\"***\"").size(), 1u) << LogText();
}

} // namespace vordane::test
