#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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

} // namespace vordane::test
