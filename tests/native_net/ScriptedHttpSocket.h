#pragma once

#include <cstring>
#include <deque>
#include <memory>
#include <string>

#include "classes/native/net/CHttpSocket.h"

namespace vordane::test {

// An HTTP client whose receives hand out scripted pieces instead of reading a socket, so that a
// response can arrive split exactly where a test wants. Once the pieces are used up the peer
// has closed the connection, or, with keepOpen, nothing more has arrived yet.
class ScriptedHttpSocket : public CHttpSocket {
public:
    ScriptedHttpSocket() : CHttpSocket("127.0.0.1", 80) {}

    std::deque<std::string> pieces;
    bool keepOpen = false;
    // "host:port path" of every redirect the parser followed; nothing is sent.
    std::deque<std::string> redirects;

    // Calls ReceiveResponse until the response is complete, it fails, or no piece is left
    // while the connection stays open. TRUE ON FAILURE, like ReceiveResponse.
    bool Drive(std::string& body, int32_t& length, bool& complete)
    {
        complete = false;
        for (int call = 0; call < 1000000; ++call) {
            std::unique_ptr<char[]> received;
            if (ReceiveResponse(received, length, complete)) {
                return true;
            }
            if (complete) {
                body = received ? std::string(received.get(), static_cast<size_t>(length)) : std::string();
                // The hand-over is zero-terminated in memory mode.
                if (received && received[length] != '\0') {
                    return true;
                }
                return false;
            }
            if (pieces.empty() && keepOpen && m_needsMore) {
                return false;
            }
        }
        return false;
    }

protected:
    bool FollowRedirect(const std::string& host, uint16_t port, const std::string& path) override
    {
        redirects.push_back(host + ":" + std::to_string(port) + " " + path);
        return false;
    }

    bool ReceiveInput(std::unique_ptr<char[]>& buffer, int32_t& length, bool& closed) override
    {
        closed = false;
        m_needsMore = pieces.empty();
        if (pieces.empty()) {
            closed = !keepOpen;
            return false;
        }
        const std::string piece = pieces.front();
        pieces.pop_front();
        buffer.reset(new char[piece.size() + 1]);
        std::memcpy(buffer.get(), piece.data(), piece.size());
        buffer[piece.size()] = '\0';
        length = static_cast<int32_t>(piece.size());
        return false;
    }

private:
    bool m_needsMore = false;
};

// The text cut into pieces of the given size (the last may be shorter).
inline std::deque<std::string> SplitEvery(const std::string& text, size_t size)
{
    std::deque<std::string> pieces;
    for (size_t i = 0; i < text.size(); i += size) {
        pieces.push_back(text.substr(i, size));
    }
    return pieces;
}

} // namespace vordane::test
