#pragma once

#include <deque>
#include <memory>
#include <string>
#include <utility>

#include "classes/native/net/CStringSocket.h"

namespace vordane::test {

// A string socket whose receives hand out scripted chunks instead of reading a socket. While
// chunks are left (or unless closeAtEnd) the connection stays open; a receive with no chunk left
// finds nothing yet, or the server gone.
class ScriptedStringSocket : public CStringSocket {
public:
    ScriptedStringSocket(std::deque<std::string> chunks, bool closeAtEnd)
        : CStringSocket("127.0.0.1", 1),
          m_chunks(std::move(chunks)),
          m_closeAtEnd(closeAtEnd)
    {
        m_state = STATE_CONNECTED;
    }

    int receives = 0;

protected:
    bool ReceiveChunk(std::unique_ptr<char[]>& chunk, int32_t& length) override
    {
        ++receives;
        chunk.reset();
        length = 0;
        if (m_chunks.empty()) {
            if (m_closeAtEnd) {
                m_state = STATE_IDLE;
            }
            return false;
        }
        const std::string next = m_chunks.front();
        m_chunks.pop_front();
        chunk.reset(new char[next.size() + 1]);
        next.copy(chunk.get(), next.size());
        chunk[next.size()] = '\0';
        length = static_cast<int32_t>(next.size());
        return false;
    }

private:
    std::deque<std::string> m_chunks;
    bool m_closeAtEnd;
};

} // namespace vordane::test
