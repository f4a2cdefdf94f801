#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>

#include "platform/net/Socket.h"

namespace vordane {

// One accepted connection of a CServerSocket: it receives bytes, reacts to them and queues
// bytes to send, which the server sends when the socket takes them. The plain actor echoes
// what it receives.
class CActor {
public:
    enum ERROR_CODE : int32_t {
        ERROR_RECEIVE = 66,
        ERROR_SEND = 94,
    };

    // One receive takes at most this many bytes; a zero byte follows them in the buffer.
    static const int32_t kReceiveSize = 4095;
    // The server reads no further from a connection while this much of what its actor queued is
    // unsent: a peer that sends requests and never reads the answers would otherwise make the
    // queue grow without end.
    static const uint32_t kMostUnsentBytes = 1u << 20;

    CActor(platform::SocketHandle socket, const std::string& peerAddress);
    // Closes the socket; queued buffers are dropped.
    virtual ~CActor();
    CActor(const CActor&) = delete;
    CActor& operator=(const CActor&) = delete;

    // Bytes that arrived (zero-terminated after length). TRUE to close the connection.
    virtual bool OnReceive(const char* bytes, int32_t length);
    // The connection should be closed before the next poll.
    virtual bool WantsClose();

    // Reads what has arrived and hands it to OnReceive. TRUE when the connection is finished
    // (the peer closed it, the receive failed or OnReceive asked to close).
    bool Receive();
    // Sends queued buffers until the queue is empty or the socket would block. TRUE on a send
    // failure (the socket is closed then).
    bool SendPending();
    bool HasPendingOutput() const { return !m_sendQueue.empty(); }
    // The queued bytes not sent yet.
    uint64_t GetUnsentBytes() const { return m_unsentBytes; }
    bool IsOutputFull() const { return m_unsentBytes >= kMostUnsentBytes; }
    // Appends a buffer to the send queue; the actor owns it from now on.
    void Enqueue(std::unique_ptr<char[]> buffer, int32_t length);
    // Shuts the socket down in both directions and closes it, once.
    void Close();

    platform::SocketHandle GetSocket() const { return m_socket; }
    const std::string& GetPeerAddress() const { return m_peerAddress; }
    int32_t GetErrorCode() const { return m_errorCode; }
    int32_t GetSystemError() const { return m_systemError; }

protected:
    std::string m_peerAddress;
    int32_t m_errorCode;
    int32_t m_systemError;
    platform::SocketHandle m_socket;
    char m_receiveBuffer[kReceiveSize + 1];
    uint32_t m_sentOfFirst;
    std::deque<std::pair<std::unique_ptr<char[]>, int32_t>> m_sendQueue;
    uint64_t m_unsentBytes;
};

} // namespace vordane
