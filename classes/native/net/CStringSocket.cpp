/*
 * Frames each outgoing text as its decimal byte count, a space and the bytes, and rebuilds each
 * incoming reply from received chunks. Receive moves through REPLY_NEW, REPLY_LENGTH, REPLY_BODY
 * and REPLY_COMPLETE. While it does, m_chunks keeps every chunk alive, because m_bodyPieces and
 * m_current point into them. The reply is copied out in one piece only once it is whole.
 * Reset(true) then keeps the newest chunk, whose unparsed rest may already start the next reply.
 * SendSync drives Send, Flush and Receive against one deadline.
 */
#include "classes/native/net/CStringSocket.h"

#include <cstring>
#include <limits>

#include "platform/clock/Clock.h"

namespace vordane {

const std::size_t CStringSocket::kLongestLengthText;

namespace {

// The leading decimal digits; a count beyond 32 bits is the largest one.
uint32_t ParseLength(const std::string& text)
{
    // Counted in 64 bits so the check below sees a value past 32 bits before it is cut. For
    // example, "4294967296" gives the 32-bit maximum, "12x" gives 12, and empty text gives 0.
    uint64_t count = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            break;
        }
        count = count * 10 + static_cast<uint64_t>(c - '0');
        if (count > std::numeric_limits<uint32_t>::max()) {
            return std::numeric_limits<uint32_t>::max();
        }
    }
    return static_cast<uint32_t>(count);
}

} // namespace

CStringSocket::CStringSocket(const std::string& host, uint16_t port)
    : CClientSocket(host, port),
      m_replyState(REPLY_NEW),
      m_expectedLength(0),
      m_bodyReceived(0),
      m_needReceive(true),
      m_current(nullptr),
      m_currentLength(0)
{
    Reset(false);
}

CStringSocket::~CStringSocket()
{
    Reset(false);
}

bool CStringSocket::Send(const char* text)
{
    const std::size_t length = std::strlen(text);
    // The 16 spare bytes cover the length digits and the space (11 at most), so the total still
    // fits the int32 length of the base Send.
    if (length > static_cast<std::size_t>(std::numeric_limits<int32_t>::max()) - 16) {
        SetError(ERROR_SEND, platform::NETERR_MSGSIZE);
        return true;
    }
    // For example, "hello" becomes "5 hello", 7 bytes in all.
    const std::string head = std::to_string(length) + " ";
    const std::size_t total = head.size() + length;
    std::unique_ptr<char[]> buffer(new char[total]);
    std::memcpy(buffer.get(), head.data(), head.size());
    std::memcpy(buffer.get() + head.size(), text, length);
    return CClientSocket::Send(std::move(buffer), static_cast<int32_t>(total));
}

bool CStringSocket::ReceiveChunk(std::unique_ptr<char[]>& chunk, int32_t& length)
{
    return CClientSocket::Receive(chunk, &length);
}

bool CStringSocket::Receive(std::unique_ptr<char[]>& text, int32_t* length)
{
    if (m_replyState == REPLY_NEW) {
        Reset(false);
        m_replyState = REPLY_LENGTH;
    }
    if (m_needReceive) {
        m_current = nullptr;
        m_currentLength = 0;
        std::unique_ptr<char[]> chunk;
        int32_t chunkLength = 0;
        if (ReceiveChunk(chunk, chunkLength)) {
            Reset(false);
            return true;
        }
        // A socket that is not idle is still connected; with no chunk, nothing has arrived yet and
        // the next call receives again.
        if (GetState() != STATE_IDLE) {
            if (!chunk) {
                return false;
            }
            m_current = chunk.get();
            m_currentLength = chunkLength > 0 ? static_cast<uint32_t>(chunkLength) : 0;
            m_chunks.push_back(std::move(chunk));
        } else {
            m_errorCode = ERROR_CLOSED;
            m_systemError = 0;
            // The error is recorded even when the partial body is handed back as the reply.
            if (m_replyState != REPLY_BODY) {
                Reset(false);
                return true;
            }
            // What has arrived of the body is the reply.
            m_replyState = REPLY_COMPLETE;
        }
    }

    if (m_replyState == REPLY_LENGTH) {
        uint32_t at = 0;
        // Length digits may be split over chunks, so they build up in m_lengthText across calls
        // until the space arrives.
        while (at < m_currentLength && m_current[at] != ' ') {
            m_lengthText += m_current[at];
            ++at;
        }
        if (m_lengthText.size() > kLongestLengthText) {
            m_errorCode = ERROR_LENGTH_TEXT;
            m_systemError = 0;
            Reset(false);
            return true;
        }
        if (at == m_currentLength) {
            m_currentLength = 0;
            m_needReceive = true;
            return false;
        }
        // This skips the digits and the space. For example, with the chunk "5 hel", m_current is
        // left at "hel" (3 bytes) and 5 bytes are expected. The body step below then takes them in
        // this same call.
        m_current += at + 1;
        m_currentLength -= at + 1;
        m_needReceive = m_currentLength == 0;
        m_expectedLength = ParseLength(m_lengthText);
        m_replyState = m_expectedLength == 0 ? REPLY_COMPLETE : REPLY_BODY;
        // A reply of "0 " is complete at once. Any other length waits for the next chunk.
        if (m_currentLength == 0 && m_replyState != REPLY_COMPLETE) {
            return false;
        }
    }

    if (m_replyState == REPLY_BODY) {
        m_bodyReceived += m_currentLength;
        // For example, with 5 expected, 3 already received and the chunk "lo7 abc", m_bodyReceived
        // becomes 10. needed is 7-5=2, so "lo" is taken, and "7 abc" is parsed by the next call
        // without receiving.
        if (m_bodyReceived > m_expectedLength) {
            // The rest of the chunk belongs to the next reply.
            const auto needed = static_cast<uint32_t>(m_currentLength - (m_bodyReceived - m_expectedLength));
            m_bodyPieces.emplace_back(m_current, needed);
            m_current += needed;
            m_currentLength -= needed;
            m_needReceive = false;
        } else {
            if (m_currentLength > 0) {
                m_bodyPieces.emplace_back(m_current, m_currentLength);
            }
            m_current += m_currentLength;
            m_currentLength = 0;
            m_needReceive = true;
        }
        if (m_bodyReceived >= m_expectedLength) {
            m_replyState = REPLY_COMPLETE;
        }
    }

    if (m_replyState == REPLY_COMPLETE) {
        uint64_t total = 0;
        for (const auto& piece : m_bodyPieces) {
            total += piece.second;
        }
        // The cap leaves room for the terminating zero and keeps the count within the int32
        // length.
        if (total > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()) - 1) {
            m_errorCode = ERROR_RECEIVE;
            m_systemError = platform::NETERR_NOBUFS;
            Reset(false);
            return true;
        }
        std::unique_ptr<char[]> reply(new char[static_cast<std::size_t>(total) + 1]);
        std::size_t offset = 0;
        for (const auto& piece : m_bodyPieces) {
            std::memcpy(reply.get() + offset, piece.first, piece.second);
            offset += piece.second;
        }
        reply[offset] = '\0';
        text = std::move(reply);
        if (length != nullptr) {
            *length = static_cast<int32_t>(total);
        }
        // The pieces were copied above, so older chunks can go. The newest chunk stays because
        // m_current may still hold the next reply's bytes.
        Reset(true);
    }
    return false;
}

bool CStringSocket::SendSync(const char* text, std::unique_ptr<char[]>& reply, int32_t* length)
{
    reply.reset();
    const uint32_t deadline = platform::NowMilliseconds() + kBlockingExchangeDeadline;
    // Comparing the signed difference keeps the test right when the millisecond clock wraps.
    const auto passed = [deadline] { return static_cast<int32_t>(platform::NowMilliseconds() - deadline) >= 0; };
    if (Send(text)) {
        return true;
    }
    // The whole request is flushed before any reply is read.
    while (GetPendingBytes() != 0) {
        platform::SleepFor(1);
        if (passed()) {
            return Fail(ERROR_SEND_TIMEOUT, 0);
        }
        if (Flush()) {
            return true;
        }
    }
    while (!reply) {
        platform::SleepFor(1);
        if (passed()) {
            Reset(false);
            return Fail(ERROR_RECEIVE_TIMEOUT, 0);
        }
        if (Receive(reply, length)) {
            return true;
        }
    }
    return false;
}

bool CStringSocket::SendSync(const char* text, std::unique_ptr<char[]>& reply)
{
    return SendSync(text, reply, nullptr);
}

void CStringSocket::Reset(bool keepNewest)
{
    // m_current and m_currentLength are kept only together with the chunk they point into.
    if (keepNewest && !m_chunks.empty()) {
        std::unique_ptr<char[]> newest = std::move(m_chunks.back());
        m_chunks.clear();
        m_chunks.push_back(std::move(newest));
    } else {
        m_chunks.clear();
    }
    m_replyState = keepNewest ? REPLY_LENGTH : REPLY_NEW;
    m_lengthText.clear();
    m_bodyPieces.clear();
    m_expectedLength = 0;
    m_bodyReceived = 0;
    if (!keepNewest) {
        m_needReceive = true;
        m_current = nullptr;
        m_currentLength = 0;
    }
}

} // namespace vordane
