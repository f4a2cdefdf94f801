#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vordane::platform {
class VirtualClock;
}

namespace vordane::test {

// A small HTTP/1.1 server on 127.0.0.1 for the client's tests: it runs on its own thread,
// records every request byte for byte and answers each with what the handler returns, in
// as many separate sends as the reply has pieces. One connection is served at a time.
class TestHttpServer {
public:
    struct Request {
        std::string raw;  // the request exactly as it arrived, body included
        std::string method;
        std::string target;
        std::map<std::string, std::string> headers;  // names lower-cased, values trimmed
        std::string body;
    };

    struct Reply {
        std::vector<std::string> pieces;
        // Close the connection after the pieces (otherwise the next request is awaited on it).
        bool close = false;
        // Never answer: the connection stays open, unanswered, until the server stops.
        bool silent = false;
        // Called on the server's thread before each piece but the first, to pace them; false
        // ends the reply there and closes the connection.
        std::function<bool()> beforePiece;
    };

    typedef std::function<Reply(const Request&)> Handler;

    explicit TestHttpServer(Handler handler);
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    uint16_t Port() const { return m_port; }
    // "http://127.0.0.1:<port>" + path.
    std::string Url(const std::string& path) const;
    // The requests received so far, oldest first.
    std::vector<Request> Requests() const;

    // A complete response with a Content-Length, in one piece.
    static Reply Respond(int status, const std::string& body,
                         const std::vector<std::string>& extraHeaders = std::vector<std::string>());

private:
    void Run();
    // Serves one connection until it closes or the server stops.
    void Serve(int connection);

    Handler m_handler;
    int m_listener;
    int m_wake[2];
    uint16_t m_port;
    std::atomic<bool> m_stopping;
    mutable std::mutex m_mutex;
    std::vector<Request> m_requests;
    std::thread m_thread;
};

// A server that keeps sending, a byte at a time, far apart: the reply trickles in by a virtual
// clock that the client's own 1 ms sleeps move on, so the test takes no real time to cover
// minutes and the pace does not depend on the machine. The clock is installed when the server
// takes the request (Start, on the server's thread) and removed by the destructor.
class TricklingReply {
public:
    explicit TricklingReply(uint32_t gapMs);
    ~TricklingReply();
    TricklingReply(const TricklingReply&) = delete;
    TricklingReply& operator=(const TricklingReply&) = delete;

    // The response cut into one-byte pieces, each after the clock has gone gapMs on since the
    // one before. Installs the clock.
    TestHttpServer::Reply Start(const std::string& response);
    // The virtual time from Start to now; 0 before Start.
    uint32_t Elapsed() const;

private:
    // Shared with the server's thread, which may still be pacing when the test ends.
    struct State {
        uint32_t gap = 0;
        std::mutex mutex;
        std::unique_ptr<platform::VirtualClock> clock;
        uint32_t started = 0;
        uint32_t lastPiece = 0;
        bool stopping = false;
    };
    static bool AwaitGap(State& state);

    std::shared_ptr<State> m_state;
};

} // namespace vordane::test
