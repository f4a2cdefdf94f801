/*
 * Exercises CHttpSocket against TestHttpServer over the loopback address. The tests cover the
 * exact bytes of GET and POST requests, and the refusal of CR or LF in a request before anything
 * is sent. They also cover chunked answers split across pieces, redirects within and across
 * servers and their limits, and servers that close early, never answer or trickle. RunExchange
 * drives each blocking request through RequestSync and gathers the failure flag, error code,
 * status and body into an Exchange. TestHttpServer::Requests gives what the server received, for
 * byte-for-byte comparison.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <memory>
#include <string>
#include <vector>

#include "classes/native/net/CHttpSocket.h"
#include "platform/clock/Clock.h"
#include "tests/http_server/TestHttpServer.h"

namespace vordane {
namespace {

using test::TestHttpServer;

// The headers every request is expected to carry right after Host, in this order.
const std::string kFixedHeaders =
    "User-Agent: CHttpSocket/1.0 (Windows) Vordane Framework\r\nConnection: Keep-Alive\r\nCache-Control: no-cache\r\n";

// failed defaults to true, so an Exchange that was never filled reads as a failure.
struct Exchange {
    bool failed = true;
    int32_t error = 0;
    int32_t status = 0;
    std::string body;
};

// RequestSync returns true on failure and hands the body back as an owned buffer with its length.
// The body is copied by length so bytes after a NUL are kept; it stays empty when no buffer came
// back.
Exchange RunExchange(CHttpSocket& socket, const std::string& path, const char* body = nullptr, int32_t length = 0)
{
    Exchange result;
    std::unique_ptr<char[]> response;
    int32_t responseLength = 0;
    result.failed = socket.RequestSync(path, body, length, response, responseLength);
    // Error and status are read after the call, whatever its outcome.
    result.error = socket.GetErrorCode();
    result.status = socket.GetStatusCode();
    if (response) {
        result.body.assign(response.get(), static_cast<size_t>(responseLength));
    }
    return result;
}

TEST(CHttpSocketTest, RequestsGoOutByteForByte)
{
    TestHttpServer server([](const TestHttpServer::Request&) { return TestHttpServer::Respond(200, "fine"); });
    CHttpSocket socket("127.0.0.1", server.Port());
    // The headers are given as X-Zeta then Accept, yet the expected request below lists Accept
    // first.
    socket.SetRequestHeaders({{"X-Zeta", "z"}, {"Accept", "*/*"}});
    // The path lacks a leading slash; the request line below shows "/" added and the percent
    // escape sent as it is.
    const Exchange get = RunExchange(socket, "path/page?q=a%20b");
    ASSERT_FALSE(get.failed) << get.error;
    EXPECT_EQ(get.status, 200);
    EXPECT_EQ(get.body, "fine");

    const std::string form = "a=1&b=x y";
    // This call replaces the earlier headers: neither X-Zeta nor Accept appears in the POST.
    socket.SetRequestHeaders({{"Content-Type", "application/x-www-form-urlencoded"}});
    // The form is 9 bytes, "a=1&b=x y", so the POST carries Content-Length: 9 and the body
    // unencoded after the blank line.
    const Exchange post = RunExchange(socket, "/form", form.data(), static_cast<int32_t>(form.size()));
    ASSERT_FALSE(post.failed) << post.error;

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // Both on one kept-alive connection; the Host header never carries the port.
    EXPECT_EQ(requests[0].raw, "GET /path/page?q=a%20b HTTP/1.1\r\nHost: 127.0.0.1\r\n" + kFixedHeaders +
                                   "Accept: */*\r\nX-Zeta: z\r\n\r\n");
    EXPECT_EQ(requests[1].raw, "POST /form HTTP/1.1\r\nHost: 127.0.0.1\r\n" + kFixedHeaders +
                                   "Content-Length: 9\r\nContent-Type: application/x-www-form-urlencoded\r\n\r\n" + form);
}

TEST(CHttpSocketTest, LineBreaksInTheRequestAreRefusedBeforeAnythingIsSent)
{
    TestHttpServer server([](const TestHttpServer::Request&) { return TestHttpServer::Respond(200, ""); });
    const struct {
        const char* name;
        std::string path;
        std::map<std::string, std::string> headers;
    } cases[] = {
        {"path", "/a HTTP/1.1\r\nX-Injected: 1\r\n\r\nGET /b", {}},
        {"path with LF", "/a\nb", {}},
        {"header name", "/", {{"X-A\r\nX-Injected", "1"}}},
        {"header value", "/", {{"X-A", "1\nX-Injected: 1"}}},
        {"header value CR", "/", {{"X-A", "1\r"}}},
    };
    for (const auto& c : cases) {
        CHttpSocket socket("127.0.0.1", server.Port());
        // Non-blocking, so Get returns at once instead of waiting for an answer.
        socket.SetNonBlocking(true);
        socket.SetRequestHeaders(c.headers);
        // Get returns true on failure.
        EXPECT_TRUE(socket.Get(c.path)) << c.name;
        EXPECT_EQ(socket.GetErrorCode(), CHttpSocket::ERROR_REQUEST_TEXT) << c.name;
        // No bytes are queued and the socket stays idle, so the refused request never reached the
        // connection.
        EXPECT_EQ(socket.GetPendingBytes(), 0) << c.name;
        EXPECT_EQ(socket.GetState(), CClientSocket::STATE_IDLE) << c.name;
    }
    // A CR LF in the host name is refused the same way; the host is what the Host header carries.
    CHttpSocket host("127.0.0.1\r\nX: y", server.Port());
    EXPECT_TRUE(host.Get("/"));
    EXPECT_EQ(host.GetErrorCode(), CHttpSocket::ERROR_REQUEST_TEXT);

    // The server never saw any of them: the first request it gets is this one.
    CHttpSocket clean("127.0.0.1", server.Port());
    ASSERT_FALSE(RunExchange(clean, "/clean").failed);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    // target is the path from the request line.
    EXPECT_EQ(requests[0].target, "/clean");
}

TEST(CHttpSocketTest, AChunkedAnswerSentInManyPiecesArrivesWhole)
{
    TestHttpServer server([](const TestHttpServer::Request&) {
        TestHttpServer::Reply reply;
        // The pieces cut apart the header name, the CR LF pairs and the chunk sizes. E is hex for
        // 14, the length of " in\r\n\r\nchunks.", whose CR LFs are data, not line ends.
        reply.pieces = {"HTTP/1.1 200 OK\r\nTransfer-", "Encoding: chunked\r\n\r", "\n4\r\nWiki\r", "\n5\r\npedia\r\n",
                        "E\r\n in\r\n\r\nchunks.\r\n0", "\r\n\r\n"};
        return reply;
    });
    CHttpSocket socket("127.0.0.1", server.Port());
    const Exchange result = RunExchange(socket, "/");
    ASSERT_FALSE(result.failed) << result.error;
    EXPECT_EQ(result.body, "Wikipedia in\r\n\r\nchunks.");
}

TEST(CHttpSocketTest, RedirectsAreFollowedAcrossServersAndRelativeLocations)
{
    TestHttpServer other([](const TestHttpServer::Request&) { return TestHttpServer::Respond(200, "arrived"); });
    // An absolute URL on the second server, used as the last Location.
    const std::string otherUrl = other.Url("/final?z=9");
    TestHttpServer server([&](const TestHttpServer::Request& request) {
        // Each Location resolves against the path just requested: "next?x=1" against "/dir/start"
        // gives "/dir/next?x=1", and "../up/./there" against that gives "/up/there".
        if (request.target == "/dir/start") {
            return TestHttpServer::Respond(302, "moved", {"Location: next?x=1"});
        }
        if (request.target == "/dir/next?x=1") {
            return TestHttpServer::Respond(301, "", {"Location: ../up/./there"});
        }
        if (request.target == "/up/there") {
            return TestHttpServer::Respond(307, "", {"Location: /rooted"});
        }
        if (request.target == "/rooted") {
            return TestHttpServer::Respond(303, "", {"Location: " + otherUrl});
        }
        // Any other target answers 500, which would fail the status check.
        return TestHttpServer::Respond(500, "unexpected");
    });
    CHttpSocket socket("127.0.0.1", server.Port());
    const Exchange result = RunExchange(socket, "/dir/start");
    ASSERT_FALSE(result.failed) << result.error;
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(result.body, "arrived");

    std::vector<std::string> targets;
    for (const auto& request : server.Requests()) {
        targets.push_back(request.target);
    }
    // The chain's four requests, answered with 302, 301, 307 and 303, all reached the first server
    // in order.
    EXPECT_EQ(targets, (std::vector<std::string>{"/dir/start", "/dir/next?x=1", "/up/there", "/rooted"}));
    const auto final = other.Requests();
    ASSERT_EQ(final.size(), 1u);
    // The request to the second server carries only the fixed headers, and its Host again has no
    // port.
    EXPECT_EQ(final[0].raw, "GET /final?z=9 HTTP/1.1\r\nHost: 127.0.0.1\r\n" + kFixedHeaders + "\r\n");
}

TEST(CHttpSocketTest, RedirectsStopAfterTenAndAreNotTakenForPostsOrOtherSchemes)
{
    TestHttpServer server([](const TestHttpServer::Request& request) {
        if (request.target == "/secure") {
            return TestHttpServer::Respond(302, "elsewhere", {"Location: https://127.0.0.1/"});
        }
        // Every other path redirects back to /loop, an endless chain.
        return TestHttpServer::Respond(302, "again", {"Location: /loop"});
    });
    {
        CHttpSocket socket("127.0.0.1", server.Port());
        const Exchange result = RunExchange(socket, "/loop");
        ASSERT_FALSE(result.failed) << result.error;
        EXPECT_EQ(result.status, 302);
        EXPECT_EQ(result.body, "again");
        // The first request plus kMaxRedirects followed ones; the last 302 is handed back as the
        // answer, not as a failure.
        EXPECT_EQ(server.Requests().size(), 1u + CHttpSocket::kMaxRedirects);

        // The count starts again with the next request.
        const Exchange second = RunExchange(socket, "/loop");
        ASSERT_FALSE(second.failed);
        EXPECT_EQ(server.Requests().size(), 2u * (1u + CHttpSocket::kMaxRedirects));
    }
    // The count so far, so each request below can be seen to send exactly one.
    const size_t before = server.Requests().size();
    {
        CHttpSocket socket("127.0.0.1", server.Port());
        // With a body the request is a POST, and its 302 is not followed.
        const Exchange result = RunExchange(socket, "/loop", "x", 1);
        ASSERT_FALSE(result.failed);
        EXPECT_EQ(result.status, 302);
    }
    {
        CHttpSocket socket("127.0.0.1", server.Port());
        // An https Location is not followed; its 302 and body come back as they are.
        const Exchange result = RunExchange(socket, "/secure");
        ASSERT_FALSE(result.failed);
        EXPECT_EQ(result.status, 302);
        EXPECT_EQ(result.body, "elsewhere");
    }
    EXPECT_EQ(server.Requests().size(), before + 2);
}

TEST(CHttpSocketTest, AServerClosingMidBodyFailsTheExchange)
{
    TestHttpServer server([](const TestHttpServer::Request&) {
        TestHttpServer::Reply reply;
        reply.pieces = {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly the start"};
        // close ends the connection after a partial body, 14 of the 100 bytes announced.
        reply.close = true;
        return reply;
    });
    CHttpSocket socket("127.0.0.1", server.Port());
    const Exchange result = RunExchange(socket, "/");
    EXPECT_TRUE(result.failed);
    EXPECT_EQ(result.error, CHttpSocket::ERROR_CLOSED);
    // A failed exchange hands back no body, not the partial one.
    EXPECT_EQ(result.body, "");
}

TEST(CHttpSocketTest, AServerThatNeverAnswersTimesOut)
{
    // Once the server holds the request, the exchange's 1 ms sleeps advance a virtual clock,
    // so the time-out passes at once whatever the machine's speed. Until then the real clock
    // runs: each time-out is far longer than a busy machine may take to run the server's thread.
    std::mutex mutex;
    std::unique_ptr<platform::VirtualClock> clock;
    uint32_t start = 0;
    TestHttpServer server([&](const TestHttpServer::Request&) {
        // The handler runs on the server's thread, so the mutex guards start and clock, which the
        // test also reads.
        std::lock_guard<std::mutex> lock(mutex);
        start = platform::NowMilliseconds();
        clock = std::make_unique<platform::VirtualClock>(start);
        TestHttpServer::Reply reply;
        // silent: the server sends nothing for this request.
        reply.silent = true;
        return reply;
    });
    const struct {
        uint32_t timeout;
        uint32_t waited;
    } cases[] = {
        {0, CHttpSocket::kDefaultTimeout},
        {20000, 20000},
    };
    for (const auto& c : cases) {
        CHttpSocket socket("127.0.0.1", server.Port());
        if (c.timeout != 0) {
            socket.SetExchangeTimeout(c.timeout);
        }
        const Exchange result = RunExchange(socket, "/");
        std::lock_guard<std::mutex> lock(mutex);
        // The clock exists only if the server received the request.
        ASSERT_TRUE(clock);
        EXPECT_TRUE(result.failed);
        EXPECT_EQ(result.error, CClientSocket::ERROR_RECEIVE_TIMEOUT);
        EXPECT_EQ(socket.GetState(), CClientSocket::STATE_IDLE);
        // It gave up once the time-out had passed, not later.
        EXPECT_LE(clock->Now() - start, c.waited);
        // Cleared so the next case's request makes a fresh clock from its own start.
        clock.reset();
    }
}

TEST(CHttpSocketTest, AServerThatTricklesCannotHoldASyncExchangeBeyondTheDeadline)
{
    // A byte every five seconds restarts the time-out without progress each time; the whole
    // answer would take minutes.
    test::TricklingReply trickle(5000);
    TestHttpServer server([&](const TestHttpServer::Request&) {
        return trickle.Start("HTTP/1.1 200 OK\r\nContent-Length: 20\r\n\r\n01234567890123456789");
    });
    CHttpSocket socket("127.0.0.1", server.Port());
    const Exchange result = RunExchange(socket, "/");
    EXPECT_TRUE(result.failed);
    EXPECT_EQ(result.error, CClientSocket::ERROR_RECEIVE_TIMEOUT);
    EXPECT_EQ(socket.GetState(), CClientSocket::STATE_IDLE);
    // Each byte arrives within the time-out, yet the exchange must end within the overall blocking
    // deadline, measured by the trickle's elapsed time.
    EXPECT_LE(trickle.Elapsed(), CClientSocket::kBlockingExchangeDeadline);
}

TEST(CHttpSocketTest, AnUnknownHostFailsAtOnce)
{
    // The name contains a space and cannot resolve.
    CHttpSocket socket("bad host", 0);
    socket.SetNonBlocking(true);
    // Even without blocking, Get reports the resolve failure from the call itself.
    EXPECT_TRUE(socket.Get("/"));
    EXPECT_EQ(socket.GetErrorCode(), CClientSocket::ERROR_RESOLVE);
}

} // namespace
} // namespace vordane
