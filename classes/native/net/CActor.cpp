/*
 * Serves one accepted TCP connection. Receive reads at most kReceiveSize bytes into a buffer with
 * room for a terminating zero and passes them to OnReceive, whose default copies them back into
 * the send queue. SendPending drains that queue in order; m_sentOfFirst tracks a buffer sent in
 * part and m_unsentBytes the queue's unsent total. Every failure stores an error code and the
 * socket error number, then closes the socket.
 */
#include "classes/native/net/CActor.h"

#include <cstring>

namespace vordane {

const int32_t CActor::kReceiveSize;
const uint32_t CActor::kMostUnsentBytes;

CActor::CActor(platform::SocketHandle socket, const std::string& peerAddress)
    : m_peerAddress(peerAddress),
      m_errorCode(0),
      m_systemError(0),
      m_socket(socket),
      m_receiveBuffer(),
      m_sentOfFirst(0),
      m_unsentBytes(0)
{
}

CActor::~CActor()
{
    Close();
}

bool CActor::OnReceive(const char* bytes, int32_t length)
{
    // The receive buffer is reused by the next Receive, so the echoed bytes need a copy of their
    // own.
    std::unique_ptr<char[]> copy(new char[static_cast<size_t>(length)]);
    std::memcpy(copy.get(), bytes, static_cast<size_t>(length));
    Enqueue(std::move(copy), length);
    return false;
}

bool CActor::WantsClose()
{
    return false;
}

bool CActor::Receive()
{
    const int32_t received = platform::ReceiveFromSocket(m_socket, m_receiveBuffer, kReceiveSize);
    // A zero-byte receive means the peer closed its side.
    if (received == 0) {
        Close();
        return true;
    }
    if (received < 0) {
        // Nothing to read on a non-blocking socket is not an error.
        if (platform::GetLastNetError() == platform::NETERR_WOULDBLOCK) {
            return false;
        }
        m_errorCode = ERROR_RECEIVE;
        m_systemError = platform::GetLastNetError();
        Close();
        return true;
    }
    m_receiveBuffer[received] = '\0';
    if (OnReceive(m_receiveBuffer, received)) {
        Close();
        return true;
    }
    return false;
}

bool CActor::SendPending()
{
    while (!m_sendQueue.empty()) {
        auto& first = m_sendQueue.front();
        const int32_t sent = platform::SendOnSocket(m_socket, first.first.get() + m_sentOfFirst,
                                                    first.second - static_cast<int32_t>(m_sentOfFirst));
        if (sent < 0) {
            if (platform::GetLastNetError() == platform::NETERR_WOULDBLOCK) {
                return false;
            }
            m_errorCode = ERROR_SEND;
            m_systemError = platform::GetLastNetError();
            Close();
            return true;
        }
        m_sentOfFirst += static_cast<uint32_t>(sent);
        // Keeps the total that IsOutputFull compares with kMostUnsentBytes in step with each
        // partial send.
        m_unsentBytes -= static_cast<uint64_t>(sent);
        if (m_sentOfFirst < static_cast<uint32_t>(first.second)) {
            // The socket took part of it: the rest waits until it can take more.
            return false;
        }
        m_sentOfFirst = 0;
        m_sendQueue.pop_front();
    }
    return false;
}

void CActor::Enqueue(std::unique_ptr<char[]> buffer, int32_t length)
{
    // A negative length is stored as 0, so the byte counts never go below zero.
    m_sendQueue.emplace_back(std::move(buffer), length < 0 ? 0 : length);
    m_unsentBytes += static_cast<uint64_t>(m_sendQueue.back().second);
}

void CActor::Close()
{
    // A second call does nothing, so the destructor may follow an earlier Close.
    if (m_socket == platform::kNoSocket) {
        return;
    }
    platform::ShutdownSocket(m_socket);
    platform::CloseSocket(m_socket);
    m_socket = platform::kNoSocket;
}

} // namespace vordane
