// The debug server of a running game, reached over the loopback interface as any HTTP client
// would reach it: between two requests and their answers the engine runs its frames.
#include "tests/support/EngineTest.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "classes/common/script/CVordaneVariables.h"
#include "classes/common/settings/CDynamicVariables.h"
#include "classes/native/net/CServerSocket.h"
#include "platform/net/Socket.h"
#include "projects/vordane/engine/CDebugActor.h"
#include "tests/support/OtherAccount.h"

namespace vordane::test {

namespace {

// One parsed HTTP answer as the tests see it. `status` keeps the code and reason phrase, e.g.
// "200" or "403 Forbidden". A header name that repeats keeps only its last value, since the map
// holds one value per name.
struct Response {
    std::string status; // the status line without "HTTP/1.1 "
    std::map<std::string, std::string> headers;
    std::string body;
};

// The complete responses at the front of the text; `rest` receives what follows them.
std::vector<Response> ParseResponses(const std::string& text, std::string* rest = nullptr)
{
    // `at` marks where the first response not yet taken out of `text` begins.
    std::vector<Response> responses;
    size_t at = 0;
    for (;;) {
        // A response counts only once its blank line has arrived. Without one the loop stops, and
        // the partial head stays in `rest`.
        const size_t end = text.find("\r\n\r\n", at);
        if (end == std::string::npos) {
            break;
        }
        Response response;
        const size_t lineEnd = text.find("\r\n", at);
        response.status = text.substr(at, lineEnd - at);
        // rfind at position 0 is a prefix test, so a status line with another protocol is kept
        // whole.
        if (response.status.rfind("HTTP/1.1 ", 0) == 0) {
            response.status = response.status.substr(9);
        }
        // Walks each header line between the status line and the blank line. A line without ": "
        // is stored under its whole text with an empty value.
        for (size_t line = lineEnd + 2; line < end;) {
            const size_t next = text.find("\r\n", line);
            const std::string header = text.substr(line, next - line);
            const size_t colon = header.find(": ");
            response.headers[header.substr(0, colon)] = colon == std::string::npos ? "" : header.substr(colon + 2);
            line = next + 2;
        }
        // Every answer must carry Content-Length. When it is missing, operator[] inserts an empty
        // string and std::stoul throws std::invalid_argument, which fails the test.
        const size_t length = std::stoul(response.headers["Content-Length"]);
        // The body is not complete yet, so the whole response, head included, is left for a later
        // call. Example: with end=40 and length=4, the text needs 48 bytes, so 46 bytes stop here.
        if (text.size() < end + 4 + length) {
            break;
        }
        response.body = text.substr(end + 4, length);
        responses.push_back(response);
        // The next response starts right after this body. This is how two answers sent together
        // are split.
        at = end + 4 + length;
    }
    if (rest != nullptr) {
        *rest = text.substr(at);
    }
    return responses;
}

// Boots the engine with its debug server and talks to it over raw loopback sockets. Every client
// socket is recorded so TearDown closes it. Bytes are buffered per socket across Await calls, so a
// response split over two reads is still parsed whole.
class DebugServerTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // A UTF-8 game, so that the Lua binding's texts compare with our literals.
        CDynamicVariables::GetInstance()->SetString("ini.Charset", "utf-8");
    }

    void TearDown() override
    {
        // Closes every socket Connect opened, including ones the server has already ended, before
        // the engine is torn down.
        for (const int peer : m_peers) {
            close(peer);
        }
        EngineTest::TearDown();
    }

    // Boots the game with the debug server on a free port of its range and runs the first
    // frame, in which the server starts listening.
    void BootWithServer()
    {
        // Up to 20 rounds of picking a port, booting and running the first frame. A round succeeds
        // only when the server is listening. Boot returns false on success here, as the
        // ASSERT_FALSE requires.
        for (int attempt = 0; attempt < 20; ++attempt) {
            m_port = PortInRange();
            CDynamicVariables::GetInstance()->SetInt("ini.DebugServer", m_port);
            ASSERT_FALSE(Boot());
            // Runs one frame stamped 16 past `m_now`. The server only starts listening inside a
            // frame.
            Frame(m_now + 16);
            // Another program may have taken the port meanwhile.
            if (m_engine->GetDebugServer() && m_engine->GetDebugServer()->IsListening()) {
                return;
            }
        }
        // Reached only after all 20 rounds failed to get a listening server.
        FAIL() << "no port for the debug server";
    }

    // A port of 1024..49151 that nothing listens on right now.
    static uint16_t PortInRange()
    {
        // Binding to port 0 lets the system choose a free port. The probe is closed at once, so
        // the port is only known to be free at that moment. Ports outside 1024..49151 are drawn
        // again, and 0 is returned when 1000 draws all fail.
        for (int attempt = 0; attempt < 1000; ++attempt) {
            const platform::SocketHandle probe = platform::CreateTcpSocket();
            uint16_t port = 0;
            const bool failed =
                platform::BindSocket(probe, platform::kLoopbackAddress, 0) || platform::GetLocalPort(probe, port);
            platform::CloseSocket(probe);
            if (!failed && port >= 1024 && port <= 49151) {
                return port;
            }
        }
        return 0;
    }

    int Connect()
    {
        // A blocking loopback TCP client. It is recorded before returning, so TearDown closes it
        // even when connect failed.
        const int peer = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in where{};
        where.sin_family = AF_INET;
        where.sin_port = htons(m_port);
        where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // EXPECT rather than ASSERT, so a failed connect is recorded and the socket is still
        // returned.
        EXPECT_EQ(connect(peer, reinterpret_cast<const sockaddr*>(&where), sizeof(where)), 0);
        m_peers.push_back(peer);
        return peer;
    }

    static void SendAll(int peer, const std::string& bytes)
    {
        size_t sent = 0;
        while (sent < bytes.size()) {
            // MSG_NOSIGNAL makes a send on a connection the server already closed return an error
            // instead of raising SIGPIPE. The ASSERT then ends only SendAll, and the caller goes
            // on.
            const ssize_t n = send(peer, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            ASSERT_GT(n, 0);
            sent += static_cast<size_t>(n);
        }
    }

    // Runs frames until `count` responses have arrived on the connection, or it has ended
    // (`closed` tells which), or far more frames than any answer needs have run. Without frames
    // it only waits for what the frames run so far have sent.
    std::vector<Response> Await(int peer, size_t count, bool* closed = nullptr, bool runFrames = true)
    {
        // Reset first, so a caller reusing its flag sees only this call's outcome.
        if (closed != nullptr) {
            *closed = false;
        }
        // Bounded at 2000 rounds, each with a short poll, so a server that never answers fails the
        // test instead of hanging it.
        for (int frame = 0; frame < 2000; ++frame) {
            // Buffered bytes are checked first, so responses that arrived during an earlier call
            // count without running more frames.
            if (ParseResponses(m_received[peer]).size() >= count) {
                break;
            }
            if (runFrames) {
                // The frame runs before the poll, so the server can read and answer in the same
                // round.
                Frame(m_now + 16);
            }
            platform::SocketPoll entry;
            entry.socket = peer;
            entry.wantRead = true;
            // Nothing readable yet: go to the next round, which runs another frame.
            if (platform::PollSockets(&entry, 1, 10) != 1) {
                continue;
            }
            char buffer[4096];
            const ssize_t n = recv(peer, buffer, sizeof buffer, 0);
            // 0 is an orderly close and a negative value an error. Both end the wait as a closed
            // connection.
            if (n <= 0) {
                if (closed != nullptr) {
                    *closed = true;
                }
                break;
            }
            m_received[peer].append(buffer, static_cast<size_t>(n));
        }
        // All complete responses are returned, which can be more than `count`. They are removed
        // from the buffer, and the partial bytes stay for the next Await on the same socket.
        std::string rest;
        std::vector<Response> responses = ParseResponses(m_received[peer], &rest);
        m_received[peer] = rest;
        return responses;
    }

    // One request on a new connection and its answer.
    Response Ask(const std::string& request)
    {
        // Each Ask uses a new connection, so a server that closes after answering does not affect
        // the next call.
        const int peer = Connect();
        SendAll(peer, request);
        const std::vector<Response> responses = Await(peer, 1);
        EXPECT_EQ(responses.size(), 1u) << request;
        // On failure it returns an empty Response, with empty status and body, so the caller's
        // comparisons fail instead of indexing an empty vector.
        return responses.empty() ? Response() : responses[0];
    }

    std::string Get(const std::string& target)
    {
        // The Host names the server's own port, which the refusal test shows is accepted.
        return Ask("GET " + target + " HTTP/1.1\r\nHost: localhost:" + std::to_string(m_port) + "\r\n\r\n").body;
    }

    std::string Post(const std::string& target, const std::string& body)
    {
        // Content-Length is taken from the body's size. Host uses the numeric loopback address,
        // which is also accepted.
        return Ask("POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(m_port) +
                   "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body)
            .body;
    }

    // 0 until BootWithServer has found a port.
    uint16_t m_port = 0;
    std::vector<int> m_peers;
    // Bytes received per socket that are not yet part of a complete response.
    std::map<int, std::string> m_received;
};

} // namespace

// The script calls the macro with who=inner and the macro stops, so requests arrive while the game
// waits inside the macro.
TEST_F(DebugServerTest, VariablesAreReadFromTheInnermostScope)
{
    Write("main.iet", "[show who=inner]\n");
    Write("macro.iet", "*show\n[stop]\n");
    BootWithServer();
    // A request with no Host header at all is accepted.
    const Response version = Ask("GET /var/s.engineversion HTTP/1.1\r\n\r\n");
    EXPECT_EQ(version.status, "200");
    EXPECT_EQ(version.headers.at("Connection"), "close");
    EXPECT_EQ(version.headers.at("Content-Type"), "text/html");
    EXPECT_EQ(version.body, "1764");
    // Both an unknown name and a bare /var answer with the body "undefined".
    EXPECT_EQ(Get("/var/nosuch"), "undefined");
    EXPECT_EQ(Get("/var"), "undefined");
    EXPECT_EQ(Get("/var/who"), "inner") << "the macro's own variable";
    // The full dump lists only the main table, so the macro's argument is absent from it.
    EXPECT_EQ(Get("/").find("\"who\""), std::string::npos) << "the list holds the main table only";
}

// One byte per send, with a frame after each, makes the server assemble the request over many
// reads. After that, two pipelined requests in one send must get two answers, in order.
TEST_F(DebugServerTest, ARequestInManyPiecesAndTwoRequestsInOneAreEachAnsweredOnce)
{
    Write("main.iet", "[stop]\n");
    BootWithServer();
    m_engine->GetVariables()->SetText("t.a", "first");
    m_engine->GetVariables()->SetText("t.b", "second");

    const int peer = Connect();
    const std::string request = "GET /var/t.a HTTP/1.1\r\nHost: localhost:" + std::to_string(m_port) + "\r\n\r\n";
    for (const char byte : request) {
        SendAll(peer, std::string(1, byte));
        Frame(m_now + 16);
    }
    std::vector<Response> responses = Await(peer, 1);
    ASSERT_EQ(responses.size(), 1u);
    EXPECT_EQ(responses[0].body, "first");

    // The connection stays open; the next two requests arrive together.
    SendAll(peer, "GET /var/t.b HTTP/1.1\r\n\r\nGET /var/t.a HTTP/1.1\r\n\r\n");
    // Await stops as soon as both answers are parsed. A third answer would show up only in a later
    // Await.
    responses = Await(peer, 2);
    ASSERT_EQ(responses.size(), 2u);
    EXPECT_EQ(responses[0].body, "second");
    EXPECT_EQ(responses[1].body, "first");
}

TEST_F(DebugServerTest, EveryVariableIsListedWithItsLineFeedsAndBackslashesEscaped)
{
    Write("main.iet", "[stop]\n");
    BootWithServer();
    CVordaneVariables& variables = *m_engine->GetVariables();
    // After Erase("") the dump is empty braces, as the last check shows, so the listing below
    // holds only the three names set here.
    variables.Erase("");
    variables.SetText("t.path", "C:\\x");
    variables.SetText("t.lines", "a\nb\r\"c\"");
    variables.SetInt("n", 7);
    // Names appear sorted, tab-indented, with quoted values, and the integer 7 also appears as a
    // quoted string. Only line feeds become \n and backslashes are doubled; the carriage return
    // and the quotes appear unchanged.
    EXPECT_EQ(Get("/"), "{\n\t\"n\": \"7\",\n\t\"t.lines\": \"a\\nb\r\"c\"\",\n\t\"t.path\": \"C:\\\\x\"\n}\n");
    // A path the server does not recognise gets the same dump as "/".
    EXPECT_EQ(Get("/anything/else"), Get("/"));
    variables.Erase("");
    EXPECT_EQ(Get("/"), "{\n}\n");
}

TEST_F(DebugServerTest, KeysTheScenarioSignedWithAreNeverShown)
{
    // The key is stored in t.key, embedded in t.header, and used as the HMAC key for t.sig.
    const std::string key = "a-signing-key-of-30-characters";
    Write("main.iet",
          "[var name=t.key data=" + key + "]\n[var name=t.header data=\"Bearer " + key +
              "\"]\n[var name=t.sig system=hmac_sha1_base64 key=$t.key message=hello]\n[stop]\n");
    BootWithServer();
    const std::string signature = m_engine->GetVariables()->GetText("t.sig");
    // HMAC-SHA1 gives 20 bytes, and base64 turns 20 bytes into ceil(20/3)=7 groups of 4, which is
    // 28 characters.
    ASSERT_EQ(signature.size(), 28u);
    // A value equal to the key, or containing it, is shown as "***". The signature derived from
    // the key is shown as it is.
    EXPECT_EQ(Get("/var/t.key"), "***");
    EXPECT_EQ(Get("/var/t.header"), "***") << "a value that holds the key";
    EXPECT_EQ(Get("/var/t.sig"), signature);
    const std::string dump = Get("/");
    // The tail of the key must appear nowhere in the dump, not even inside t.header.
    EXPECT_EQ(dump.find("of-30-characters"), std::string::npos) << dump;
    EXPECT_NE(dump.find("\"t.key\": \"***\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("\"t.sig\": \"" + signature + "\""), std::string::npos) << dump;
    // A Lua error can carry any value.
    EXPECT_EQ(Post("/lua/leak", "function leak(l) error(l:var('t.key')) end"), "***");
    // Masked both when the key is read from a variable and when it appears literally in the posted
    // code.
    EXPECT_EQ(Post("/lua/f", "error('" + key + "')"), "***");
}

TEST(DebugActorEscapeTest, ABackslashThatEndsADoubleByteCharacterStaysAsItIs)
{
    // Each case gives a kind, a raw value, and the text EscapeValue must return for it.
    const struct {
        int kind;
        std::string value;
        std::string shown;
    } cases[] = {
        // Shift_JIS "ソ" ends in the byte of a backslash.
        {0, "\x83\x5C\\", "\x83\x5C\\\\"},
        {0, "\x83\n", "\x83\\n"},
        {2, "\xE3\x82\xBD\\", "\xE3\x82\xBD\\\\"},
        // Walked as UTF-8, 0x83 is no lead byte: the backslash is one.
        {2, "\x83\x5C", "\x83\\\\"},
        {0, "\\\\\n\n", "\\\\\\\\\\n\\n"},
    };
    // On failure the kind and the raw value are streamed out to name the case.
    for (const auto& c : cases) {
        EXPECT_EQ(CDebugActor::EscapeValue(c.value, c.kind), c.shown) << c.kind << " " << c.value;
    }
}

// The game stops inside sub.iet, called from main.iet. The trace lists sub.iet first, then its
// caller, each as "file(line): ", at the line after the wait or the call.
TEST_F(DebugServerTest, TheTraceShowsThePositionAndTheCallsNewestFirst)
{
    Write("main.iet", "[macrodel file=a]\n[call file=sub.iet]\n[macrodel file=b]\n");
    Write("sub.iet", "[macrodel file=c]\n[stop]\n[macrodel file=d]\n");
    BootWithServer();
    EXPECT_EQ(Get("/trace"), "sub.iet(3): \nmain.iet(3): \n");
}

// [else], [elseif] and [/loop] leave jumps in the script that stand on no line of the file: a
// game waiting on the last line of a branch or a loop is at the line it waits at, not at 0.
TEST_F(DebugServerTest, AWaitOnTheLastLineOfABranchOrALoopIsTracedAtItsOwnLine)
{
    // Shared by all cases: a sub-script that stops on its second line.
    Write("sub.iet", "[macrodel file=c]\n[stop]\n[macrodel file=d]\n");
    const struct {
        const char* name;
        const char* script;
        const char* trace;
    } cases[] = {
        {"the last line of an [if] branch", "[if estimate=1]\n[macrodel file=a]\n@\n[else]\n@\n[/if]\n[macrodel file=b]\n",
         "main.iet(3): \n"},
        {"the last line of an [elseif] branch",
         "[if estimate=0]\n@\n[elseif estimate=1]\n@\n[elseif estimate=1]\n@\n[/if]\n[macrodel file=b]\n",
         "main.iet(4): \n"},
        {"the last line of a loop", "[loop estimate=1]\n[macrodel file=a]\n[stop]\n[/loop]\n[macrodel file=b]\n",
         "main.iet(3): \n"},
        {"a call on the last line of a branch",
         "[if estimate=1]\n[call file=sub.iet]\n[else]\n@\n[/if]\n[macrodel file=b]\n", "sub.iet(3): \nmain.iet(2): \n"},
        // Elsewhere the trace names the block to run next, as before.
        {"a wait before the branch's last line", "[if estimate=1]\n@\n[macrodel file=a]\n[else]\n@\n[/if]\n",
         "main.iet(3): \n"},
        {"a wait in a branch that ends at [/if]", "[if estimate=1]\n@\n[/if]\n[macrodel file=b]\n", "main.iet(4): \n"},
        {"a wait at the end of the file", "[macrodel file=a]\n@\n", "main.iet(0): \n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Destroying the engine drops its debug server too, so BootWithServer starts each case
        // fresh.
        m_engine.reset();
        Write("main.iet", c.script);
        BootWithServer();
        EXPECT_EQ(Get("/trace"), c.trace);
    }
}

// The server sends what the game holds, in the game's charset, under a content type that names
// none: a Shift_JIS game's texts come as Shift_JIS bytes, a UTF-8 game's as UTF-8.
TEST_F(DebugServerTest, AnswersAreInTheGamesCharsetUnderAContentTypeWithoutCharset)
{
    // An empty charset stands for Shift_JIS, as the SCOPED_TRACE name shows.
    const struct {
        const char* charset;
        std::string value;    // 名前 in the game's charset
        std::string missing;  // 指定されたfunctionが見つかりません in the game's charset
    } cases[] = {
        {"", "\x96\xbc\x91\x4f",
         "\x8e\x77\x92\xe8\x82\xb3\x82\xea\x82\xbd\x66\x75\x6e\x63\x74\x69\x6f\x6e\x82\xaa\x8c\xa9\x82\xc2\x82\xa9"
         "\x82\xe8\x82\xdc\x82\xb9\x82\xf1"},
        {"utf-8", "名前", "指定されたfunctionが見つかりません"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(*c.charset == '\0' ? "Shift_JIS" : c.charset);
        m_engine.reset();
        // Set before the boot, so the engine reads it. This overrides the utf-8 chosen in SetUp.
        CDynamicVariables::GetInstance()->SetString("ini.Charset", c.charset);
        Write("main.iet", "[var name=t.name data=\"" + c.value + "\"]\n[stop]\n");
        BootWithServer();
        const Response value = Ask("GET /var/t.name HTTP/1.1\r\n\r\n");
        EXPECT_EQ(value.headers.at("Content-Type"), "text/html");
        EXPECT_EQ(value.body, c.value);
        const std::string dump = Get("/");
        EXPECT_NE(dump.find("\t\"t.name\": \"" + c.value + "\""), std::string::npos) << dump;
        // Posting an empty body for an undefined function gets the not-found message, in the
        // game's charset.
        const Response missing = Ask("POST /lua/nosuch HTTP/1.1\r\nContent-Length: 0\r\n\r\n");
        EXPECT_EQ(missing.headers.at("Content-Type"), "text/html");
        EXPECT_EQ(missing.body, c.missing);
    }
}

// The posted body is loaded as Lua, then the function named in the path is called. l:tag runs a
// tag: here macroadd appends to the macro files. Success answers with an empty body.
TEST_F(DebugServerTest, PostedLuaRunsAndItsFunctionIsCalled)
{
    Write("main.iet", "[stop]\n");
    BootWithServer();
    EXPECT_EQ(Post("/lua/myFunc", "function myFunc(l) l:tag({'macroadd', file = 'from-debug'}) end"), "");
    const std::vector<std::string>& macros = m_engine->GetMacroFiles();
    EXPECT_EQ(macros.back(), "from-debug");
    EXPECT_EQ(Post("/lua/nosuch", ""), "指定されたfunctionが見つかりません");
    // A syntax error and a runtime error each answer with their Lua message.
    EXPECT_NE(Post("/lua/f", "this is not lua").find("'=' expected"), std::string::npos);
    EXPECT_NE(Post("/lua/boom", "function boom() error('no luck') end").find("no luck"), std::string::npos);
    // A path outside /lua/ answers empty and loads nothing. The next line shows `other` was never
    // defined.
    EXPECT_EQ(Post("/other", "function other(l) l:tag({'macroadd', file = 'never'}) end"), "");
    EXPECT_EQ(Post("/lua/other", ""), "指定されたfunctionが見つかりません") << "the other path ran no Lua";
    EXPECT_EQ(macros.back(), "from-debug");
}

TEST_F(DebugServerTest, RequestsFromWebPagesAndForOtherHostsAreRefused)
{
    Write("main.iet", "[stop]\n");
    BootWithServer();
    const std::string port = std::to_string(m_port);
    // A port next to m_port but different from it. 1024 maps to 1025 so the result stays within
    // 1024..49151.
    const std::string otherPort = std::to_string(m_port == 1024 ? 1025 : m_port - 1);
    const struct {
        std::string headers;
        bool refused;
    } cases[] = {
        {"", false},
        {"Host: localhost:" + port + "\r\n", false},
        {"Host: LocalHost:" + port + "\r\n", false},
        {"Host: 127.0.0.1:" + port + "\r\n", false},
        {"Host: localhost\r\n", true},
        {"Host: localhost:" + otherPort + "\r\n", true},
        {"Host: attacker.example:" + port + "\r\n", true},
        {"Host: 127.0.0.1:" + port + "\r\nOrigin: http://attacker.example\r\n", true},
        {"Origin: null\r\n", true},
    };
    for (const auto& c : cases) {
        const Response get = Ask("GET /var/s.engineversion HTTP/1.1\r\n" + c.headers + "\r\n");
        EXPECT_EQ(get.status, c.refused ? "403 Forbidden" : "200") << c.headers;
        EXPECT_EQ(get.body, c.refused ? "" : "1764") << c.headers;
        const std::string code = "function mark(l) l:tag({'macroadd', file = 'marked'}) end";
        const Response post = Ask("POST /lua/mark HTTP/1.1\r\n" + c.headers +
                                  "Content-Length: " + std::to_string(code.size()) + "\r\n\r\n" + code);
        EXPECT_EQ(post.status, c.refused ? "403 Forbidden" : "200") << c.headers;
        // The last macro file shows whether the posted Lua ran.
        const bool marked = m_engine->GetMacroFiles().back() == "marked";
        EXPECT_EQ(marked, !c.refused) << c.headers << ": a refused request runs no Lua";
        // Back to a single entry, so the next case starts with no mark.
        m_engine->GetMacroFiles().assign(1, "macro.iet");
    }
}

TEST_F(DebugServerTest, AnotherAccountsConnectionEndsUnansweredBeforeItsRequestIsRead)
{
    // Skipped where the test process cannot act as another account.
    if (!test::CanBecomeOtherAccount()) {
        GTEST_SKIP() << test::kOtherAccountSkipReason;
    }
    Write("main.iet", "[stop]\n");
    BootWithServer();
    const std::string host = "Host: localhost:" + std::to_string(m_port) + "\r\n";
    const std::string code = "function mark(l) l:tag({'macroadd', file = 'marked'}) end";
    const std::string post =
        "POST /lua/mark HTTP/1.1\r\n" + host + "Content-Length: " + std::to_string(code.size()) + "\r\n\r\n";
    const std::string requests[] = {
        "GET /var/s.engineversion HTTP/1.1\r\n" + host + "\r\n",
        post + code,
        // The body would follow once the server had read this far: the connection ends first.
        post,
    };
    for (const std::string& request : requests) {
        test::OtherAccountClient other;
        // Start returns false on success. It opens one connection from the other account and sends
        // the request.
        ASSERT_FALSE(other.Start(m_port, 1, request));
        // An answer of any kind ends the other account's process before it reports an end.
        EXPECT_EQ(other.AwaitEnds(1, [this] { Frame(m_now + 16); }), 1) << request;
        // The server keeps no connection object for the other account.
        EXPECT_TRUE(m_engine->GetDebugServer()->GetActors().empty()) << request;
    }
    EXPECT_NE(m_engine->GetMacroFiles().back(), "marked") << "the other account's Lua never ran";
    // The player's own connection is still served afterwards.
    EXPECT_EQ(Get("/var/s.engineversion"), "1764") << "the player's own requests are answered";
}

TEST_F(DebugServerTest, AnotherAccountsIdleConnectionsDoNotShutThePlayerOut)
{
    if (!test::CanBecomeOtherAccount()) {
        GTEST_SKIP() << test::kOtherAccountSkipReason;
    }
    Write("main.iet", "[stop]\n");
    BootWithServer();
    // Enough idle connections to fill every place the server looks at in a poll.
    const int count = CServerSocket::kSocketsPerSet - 1;
    test::OtherAccountClient other;
    ASSERT_FALSE(other.Start(m_port, count));
    const auto frame = [this] { Frame(m_now + 16); };
    // The empty callback runs no frames, so all of the connections are still waiting when the
    // player's request is made.
    ASSERT_FALSE(other.AwaitConnected([] {}));
    EXPECT_EQ(Get("/var/s.engineversion"), "1764");
    // Frames run while waiting, and every one of the idle connections must be ended.
    EXPECT_EQ(other.AwaitEnds(count, frame), count) << "the server ended them all";
}

// Another account that keeps connecting keeps the player out no longer than a frame: every
// connection waiting is taken in the frame, the other account's closed, the player's answered.
TEST_F(DebugServerTest, ThePlayersRequestIsAnsweredInItsFrameBehindAnotherAccountsConnections)
{
    if (!test::CanBecomeOtherAccount()) {
        GTEST_SKIP() << test::kOtherAccountSkipReason;
    }
    Write("main.iet", "[stop]\n");
    BootWithServer();
    // Fewer than the listening queue holds, all waiting ahead of the player's.
    const int count = 100;
    const std::string request = "GET /var/s.engineversion HTTP/1.1\r\n\r\n";
    test::OtherAccountClient other;
    ASSERT_FALSE(other.Start(m_port, count, request));
    ASSERT_FALSE(other.AwaitConnected([] {}));
    const int peer = Connect();
    SendAll(peer, request);
    // Returns false once the request bytes have reached the server side, so the single frame below
    // has them.
    ASSERT_FALSE(test::AwaitDelivered(peer));
    Frame(m_now + 16);
    // runFrames is false: the answer must come from the one frame above.
    const std::vector<Response> responses = Await(peer, 1, nullptr, false);
    ASSERT_EQ(responses.size(), 1u);
    EXPECT_EQ(responses[0].body, "1764");
    EXPECT_EQ(other.AwaitEnds(count, [] {}), count) << "the server ended them all in that frame";
    // Only the player's connection is left.
    EXPECT_EQ(m_engine->GetDebugServer()->GetActors().size(), 1u);
}

TEST_F(DebugServerTest, ThePlayersConnectionsWaitingTogetherAreAllAnsweredInOneFrame)
{
    Write("main.iet", "[stop]\n");
    BootWithServer();
    std::vector<int> peers;
    // Eight connections, each asking for its own variable, and all delivered before a single frame
    // runs.
    for (int i = 0; i < 8; ++i) {
        m_engine->GetVariables()->SetText("t.v" + std::to_string(i), "value " + std::to_string(i));
        peers.push_back(Connect());
        SendAll(peers.back(), "GET /var/t.v" + std::to_string(i) + " HTTP/1.1\r\n\r\n");
    }
    for (const int peer : peers) {
        ASSERT_FALSE(test::AwaitDelivered(peer));
    }
    Frame(m_now + 16);
    for (size_t i = 0; i < peers.size(); ++i) {
        // No frames here either, so all eight answers come from that one frame.
        const std::vector<Response> responses = Await(peers[i], 1, nullptr, false);
        ASSERT_EQ(responses.size(), 1u) << i;
        EXPECT_EQ(responses[0].body, "value " + std::to_string(i));
    }
}

TEST_F(DebugServerTest, OversizedRequestsAreAnsweredAndTheirConnectionClosed)
{
    Write("main.iet", "[stop]\n");
    BootWithServer();
    const struct {
        std::string request;
        const char* status;
    } cases[] = {
        {"GET /" + std::string(9000, 'v') + " HTTP/1.1\r\n\r\n", "414 URI Too Long"},
        {"GET / HTTP/1.1\r\nX: " + std::string(70000, 'h') + "\r\n\r\n", "431 Request Header Fields Too Large"},
        {"POST /lua/f HTTP/1.1\r\nContent-Length: 20000000\r\n\r\n", "413 Payload Too Large"},
    };
    for (const auto& c : cases) {
        const int peer = Connect();
        SendAll(peer, c.request);
        bool closed = false;
        std::vector<Response> responses = Await(peer, 1, &closed);
        ASSERT_EQ(responses.size(), 1u) << c.status;
        EXPECT_EQ(responses[0].status, c.status);
        // Asking for a second response that never comes keeps Await reading until the server
        // closes the connection.
        responses = Await(peer, 2, &closed);
        EXPECT_TRUE(closed) << c.status;
    }
}

TEST_F(DebugServerTest, AResetRunByADebugRequestKeepsTheServerUntilItsPollIsOver)
{
    Write("main.iet", "[stop]\n");
    BootWithServer();
    // Kept only to compare addresses: the object it points to is gone after the reset.
    const CServerSocket* before = m_engine->GetDebugServer().get();
    const int peer = Connect();
    const std::string code = "function again(l) l:tag('reset') end";
    SendAll(peer, "POST /lua/again HTTP/1.1\r\nContent-Length: " + std::to_string(code.size()) + "\r\n\r\n" + code);
    bool closed = false;
    std::vector<Response> responses = Await(peer, 1, &closed);
    ASSERT_EQ(responses.size(), 1u) << "the request that ran the reset is answered";
    EXPECT_EQ(responses[0].status, "200");
    EXPECT_EQ(responses[0].body, "");
    // The reset made a new server; the old one and its connections went at the end of the frame.
    if (!closed) {
        responses = Await(peer, 2, &closed);
    }
    EXPECT_TRUE(closed);
    ASSERT_NE(m_engine->GetDebugServer(), nullptr);
    EXPECT_NE(m_engine->GetDebugServer().get(), before);
    // The new server starts listening only within a frame, so one frame runs before Get connects.
    Frame(m_now + 16);
    EXPECT_EQ(Get("/var/s.engineversion"), "1764");
}

} // namespace vordane::test
