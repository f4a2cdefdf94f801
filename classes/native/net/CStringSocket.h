#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "classes/native/net/CClientSocket.h"

namespace vordane {

// A TCP client that exchanges length-prefixed texts with a server: every message, both ways, is
// its byte count in decimal digits, one space, and that many bytes. Receive assembles one reply
// from however many chunks it comes in, one chunk per call; SendSync sends and waits for the
// reply in 1 ms steps.
class CStringSocket : public CClientSocket {
public:
    enum REPLY_STATE : int32_t {
        REPLY_NEW = 0,
        REPLY_LENGTH = 1,
        REPLY_BODY = 2,
        REPLY_COMPLETE = 3,
    };

    enum STRING_ERROR_CODE : int32_t {
        ERROR_CLOSED = 83,      // the server closed the connection before the reply was whole
        ERROR_LENGTH_TEXT = 84, // the length digits did not end with a space in time
    };

    // Length digits longer than this are not a byte count.
    static const std::size_t kLongestLengthText = 20;

    CStringSocket(const std::string& host, uint16_t port);
    ~CStringSocket() override;

    // Sends "<length> <text>" (no terminator). TRUE ON FAILURE.
    bool Send(const char* text);
    // Takes at most one received chunk further. When the reply is complete, text receives it in a
    // new zero-terminated buffer and length (when given) its byte count; otherwise text is left
    // alone. TRUE ON FAILURE (everything received is dropped then).
    bool Receive(std::unique_ptr<char[]>& text, int32_t* length);
    // Send, then flush and receive in 1 ms steps until the reply is there. TRUE ON FAILURE.
    bool SendSync(const char* text, std::unique_ptr<char[]>& reply, int32_t* length);
    bool SendSync(const char* text, std::unique_ptr<char[]>& reply);
    // Drops every received chunk (but the newest when keeping it: its rest starts the next
    // reply) and the reply assembled so far.
    void Reset(bool keepNewest);

    int32_t GetReplyState() const { return m_replyState; }

protected:
    // One received chunk (none when nothing has arrived or the server closed the connection).
    // TRUE ON FAILURE.
    virtual bool ReceiveChunk(std::unique_ptr<char[]>& chunk, int32_t& length);

    int32_t m_replyState;
    std::deque<std::unique_ptr<char[]>> m_chunks;
    std::string m_lengthText;
    std::vector<std::pair<const char*, uint32_t>> m_bodyPieces;
    uint32_t m_expectedLength;
    // Wide enough that bytes past the expected length never wrap it.
    uint64_t m_bodyReceived;
    bool m_needReceive;
    // The unparsed rest of the newest chunk.
    const char* m_current;
    uint32_t m_currentLength;
};

} // namespace vordane
