/*
 * Runs a loopback HTTP server for tests. The constructor binds a kernel-chosen port and starts a
 * thread in Run, which accepts one connection at a time and hands it to Serve. Serve buffers
 * bytes, cuts out whole requests by blank line and Content-Length, records each under m_mutex and
 * sends the handler's reply piece by piece. The destructor sets m_stopping and writes to the wake
 * pipe that every poll watches, so blocked waits end before the join. TricklingReply shares its
 * State with the pacing closure it puts in a reply, so that pacing can outlive the object.
 */
#include "tests/http_server/TestHttpServer.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/clock/Clock.h"

namespace vordane::test {

namespace {

// Only ASCII letters change, which is enough to store header names so they can be looked up as
// "content-length" whatever case the client sent.
std::string Lower(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

// Strips spaces and tabs at both ends, so " 12\t" becomes "12"; a value that is all blanks becomes
// empty.
std::string Trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return std::string();
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Loops because send may take only part of the buffer. MSG_NOSIGNAL makes a send to a closed peer
// return an error instead of raising SIGPIPE in the test process. A return of zero or an error
// other than EINTR gives false.
bool SendAll(int socket, const std::string& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        sent += static_cast<size_t>(n);
    }
    return true;
}

// A request's parts from its header block (without the blank line) and body.
TestHttpServer::Request ParseRequest(const std::string& head, const std::string& raw, const std::string& body)
{
    TestHttpServer::Request request;
    request.raw = raw;
    request.body = body;
    // With no CRLF the whole head is the request line, and no headers are parsed.
    const size_t lineEnd = head.find("\r\n");
    const std::string line = head.substr(0, lineEnd);
    const size_t space = line.find(' ');
    request.method = line.substr(0, space);
    // With no space the target stays empty; with only one space it runs to the end of the line.
    if (space != std::string::npos) {
        const size_t second = line.find(' ', space + 1);
        request.target = line.substr(space + 1, second == std::string::npos ? std::string::npos : second - space - 1);
    }
    // Header lines without a colon are skipped, and a repeated name keeps its last value.
    size_t position = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
    while (position < head.size()) {
        size_t end = head.find("\r\n", position);
        if (end == std::string::npos) {
            end = head.size();
        }
        const std::string header = head.substr(position, end - position);
        const size_t colon = header.find(':');
        if (colon != std::string::npos) {
            request.headers[Lower(header.substr(0, colon))] = Trim(header.substr(colon + 1));
        }
        position = end + 2;
    }
    return request;
}

} // namespace

TestHttpServer::TestHttpServer(Handler handler)
    : m_handler(std::move(handler)), m_listener(-1), m_wake{-1, -1}, m_port(0), m_stopping(false)
{
    // The port is left at 0 so the kernel picks a free one, which getsockname then reads back into
    // address.
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address;
    std::memset(&address, 0, sizeof(address));
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    if (m_listener < 0 || bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(m_listener, 16) != 0 || getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
        pipe2(m_wake, O_CLOEXEC) != 0) {
        throw std::runtime_error("the test server cannot listen on the loopback interface");
    }
    m_port = ntohs(address.sin_port);
    // The thread starts last, once every member that Run and Serve use is set.
    m_thread = std::thread([this] { Run(); });
}

TestHttpServer::~TestHttpServer()
{
    // The wake byte is never read, so the pipe stays readable and every later poll, in Run or
    // Serve, sees it and returns.
    m_stopping = true;
    const char byte = 0;
    (void)!write(m_wake[1], &byte, 1);
    m_thread.join();
    close(m_listener);
    close(m_wake[0]);
    close(m_wake[1]);
}

std::string TestHttpServer::Url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

std::vector<TestHttpServer::Request> TestHttpServer::Requests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

TestHttpServer::Reply TestHttpServer::Respond(int status, const std::string& body,
                                              const std::vector<std::string>& extraHeaders)
{
    // The reason phrase is always "Status". For example, Respond(200, "ok") gives "HTTP/1.1 200
    // Status\r\nContent-Length: 2\r\n\r\nok".
    std::string text = "HTTP/1.1 " + std::to_string(status) + " Status\r\nContent-Length: " +
                       std::to_string(body.size()) + "\r\n";
    for (const std::string& header : extraHeaders) {
        text += header + "\r\n";
    }
    text += "\r\n" + body;
    Reply reply;
    reply.pieces.push_back(text);
    return reply;
}

void TestHttpServer::Run()
{
    while (!m_stopping) {
        pollfd fds[2] = {{m_listener, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (fds[1].revents != 0) {
            return;
        }
        if (fds[0].revents & POLLIN) {
            const int connection = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection >= 0) {
                const int on = 1;
                // Disables Nagle's delay so that each small piece goes out at once.
                setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
                // Serve runs on this thread, so a second client waits in the listen backlog until
                // the current connection ends.
                Serve(connection);
                close(connection);
            }
        }
    }
}

void TestHttpServer::Serve(int connection)
{
    std::string pending;
    bool silent = false;
    for (;;) {
        // Whole requests already received are answered before reading on.
        const size_t headEnd = pending.find("\r\n\r\n");
        if (!silent && headEnd != std::string::npos) {
            const std::string head = pending.substr(0, headEnd);
            // The first parse reads only the head to learn the body length. With no
            // Content-Length, or one that is not a number, the length is 0. For example, headEnd
            // 40 and Content-Length 5 need 49 pending bytes.
            const Request probe = ParseRequest(head, std::string(), std::string());
            const auto length = probe.headers.find("content-length");
            const size_t bodyLength = length == probe.headers.end() ? 0 : std::strtoul(length->second.c_str(), nullptr, 10);
            if (pending.size() >= headEnd + 4 + bodyLength) {
                const std::string raw = pending.substr(0, headEnd + 4 + bodyLength);
                const Request request = ParseRequest(head, raw, raw.substr(headEnd + 4));
                // Only the consumed bytes are erased, so a pipelined next request stays at the
                // front of pending.
                pending.erase(0, raw.size());
                {
                    // The request is recorded before the handler runs, so Requests shows it even
                    // while the handler blocks.
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_requests.push_back(request);
                }
                const Reply reply = m_handler(request);
                if (reply.silent) {
                    // From here no more requests are answered, but reading continues until the
                    // peer closes or the server stops.
                    silent = true;
                    continue;
                }
                for (size_t piece = 0; piece < reply.pieces.size(); ++piece) {
                    // Returning makes Run close the connection with the reply cut short.
                    if (piece > 0 && reply.beforePiece && !reply.beforePiece()) {
                        return;
                    }
                    if (!SendAll(connection, reply.pieces[piece])) {
                        return;
                    }
                }
                if (reply.close) {
                    // Sends FIN, then drains input until the client closes, 10 s pass with no
                    // data, or the server stops.
                    shutdown(connection, SHUT_WR);
                    // Let the client see the end before the socket goes, so it reads a close
                    // rather than a reset.
                    char drain[256];
                    pollfd fds[2] = {{connection, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
                    while (!m_stopping && poll(fds, 2, 10000) > 0 && fds[1].revents == 0 &&
                           recv(connection, drain, sizeof(drain), 0) > 0) {
                    }
                    return;
                }
                continue;
            }
        }
        pollfd fds[2] = {{connection, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (fds[1].revents != 0) {
            return;
        }
        char buffer[4096];
        const ssize_t received = recv(connection, buffer, sizeof(buffer), 0);
        // A return of 0 means the peer closed.
        if (received <= 0) {
            return;
        }
        pending.append(buffer, static_cast<size_t>(received));
    }
}

TricklingReply::TricklingReply(uint32_t gapMs) : m_state(std::make_shared<State>())
{
    m_state->gap = gapMs;
}

TricklingReply::~TricklingReply()
{
    // Taken under the lock so AwaitGap never sees a half-cleared clock. Without a clock, any
    // pending wait returns false at its next check.
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->stopping = true;
    m_state->clock.reset();
}

TestHttpServer::Reply TricklingReply::Start(const std::string& response)
{
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->clock = std::make_unique<platform::VirtualClock>(platform::NowMilliseconds());
        // started and lastPiece begin equal, so the first gap is measured from Start.
        m_state->started = m_state->clock->Now();
        m_state->lastPiece = m_state->started;
    }
    TestHttpServer::Reply reply;
    // An N-byte response becomes N one-byte pieces, so the reply makes N-1 waits.
    for (const char c : response) {
        reply.pieces.emplace_back(1, c);
    }
    // The closure holds its own shared_ptr, so State stays valid if this object is destroyed while
    // the server thread is still sending.
    const std::shared_ptr<State> state = m_state;
    reply.beforePiece = [state] { return AwaitGap(*state); };
    return reply;
}

uint32_t TricklingReply::Elapsed() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    // Returns 0 when there is no clock, both before Start and after the destructor has reset it.
    return m_state->clock ? m_state->clock->Now() - m_state->started : 0;
}

bool TricklingReply::AwaitGap(State& state)
{
    // A client that gave up no longer moves the clock; the real-time bound ends the wait then.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Checks every 200 µs. With gap 1000, it returns true once the virtual clock is at least 1000
    // past lastPiece.
    while (std::chrono::steady_clock::now() < giveUp) {
        {
            std::lock_guard<std::mutex> lock(state.mutex);
            if (state.stopping || !state.clock) {
                return false;
            }
            if (state.clock->Now() - state.lastPiece >= state.gap) {
                // lastPiece takes the current time rather than lastPiece plus gap, so any
                // overshoot is not carried into the next gap.
                state.lastPiece = state.clock->Now();
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
}

} // namespace vordane::test
