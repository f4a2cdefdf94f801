#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>

#include "platform/net/Socket.h"

namespace vordane {

// One outgoing TCP connection to a host and port: a queue of buffers to send, a connection
// set-up that never blocks the frame in non-blocking mode, and reception of whatever bytes
// have arrived. Every user switches it to non-blocking mode and polls it. A failure is a TRUE
// result together with an error code (below) and the system's socket error number.
class CClientSocket {
public:
    enum STATE : int32_t {
        STATE_IDLE = 0,
        STATE_CONNECTING = 1,
        STATE_CONNECTED = 2,
    };

    // Each failure point has its own number; scripts see them in error texts.
    enum ERROR_CODE : int32_t {
        ERROR_RESOLVE = 115,           // the host name does not resolve
        ERROR_CREATE = 153,            // no socket could be created
        ERROR_CONNECT_TIMEOUT = 178,   // the time-out expired before the connection was started
        ERROR_CONNECT = 204,           // connecting failed at once
        ERROR_SEND_TIMEOUT = 225,      // the time-out expired while sending
        ERROR_SEND_STALLED = 243,      // no byte could be sent for a whole time-out
        ERROR_SELECT = 272,            // the readiness query failed
        ERROR_CONNECTION_FAILED = 293, // the connection attempt failed
        ERROR_SEND = 321,              // send failed
        ERROR_NOT_CONNECTED = 362,     // receive asked while not connected
        ERROR_RECEIVE_TIMEOUT = 378,   // the time-out expired while receiving
        ERROR_NOTHING_YET = 416,       // nothing to receive yet (the call succeeds)
        ERROR_RECEIVE = 427,           // receive failed
    };

    // The first receive asks for this many bytes; a receive that fills its buffer doubles it.
    static const int32_t kInitialReceiveSize = 4095;
    // A blocking exchange (one that waits in 1 ms sleeps until its answer is whole) ends after
    // this long in all, however slowly the bytes come: each byte restarts only the time-out
    // without progress, so a peer that trickles would otherwise hold the frame for ever.
    static const uint32_t kBlockingExchangeDeadline = 60000;

    CClientSocket(const std::string& host, uint16_t port);
    // Closes the socket and frees every queued buffer.
    virtual ~CClientSocket();
    CClientSocket(const CClientSocket&) = delete;
    CClientSocket& operator=(const CClientSocket&) = delete;

    // Appends a buffer to the send queue; the socket owns it from now on.
    void Enqueue(std::unique_ptr<char[]> buffer, int32_t length);
    // Enqueue, then Flush. TRUE ON FAILURE.
    bool Send(std::unique_ptr<char[]> buffer, int32_t length);
    // Resolves the host and connects when not connected, then sends what the socket takes
    // (all of it unless non-blocking). TRUE ON FAILURE. A non-blocking caller calls it again
    // while GetPendingBytes is not 0.
    bool Flush();
    // One chunk of what has arrived, in a new buffer with a zero byte after the data (the
    // length does not count it). No buffer when nothing has arrived yet in non-blocking mode
    // (error code 416) or when the peer has closed the connection (the state is then idle).
    // TRUE ON FAILURE.
    bool Receive(std::unique_ptr<char[]>& buffer, int32_t* length);
    // Receives until at least minimum bytes have arrived (0: one chunk), joined into one
    // zero-terminated buffer. In non-blocking mode it returns what has arrived when nothing
    // more can be read without waiting. TRUE ON FAILURE.
    bool ReceiveAtLeast(std::unique_ptr<char[]>& buffer, int32_t* length, int32_t minimum);
    // Shuts down and closes the socket if one is open; the state becomes idle. Queued data
    // stays queued for the next connection.
    void Close();
    // The bytes of every queued buffer, the part of the first one already sent included;
    // 0 when everything has been sent.
    int32_t GetPendingBytes() const;
    // Calls return instead of waiting. The socket itself waits in neither mode when a
    // time-out is set.
    void SetNonBlocking(bool nonBlocking);
    // 0: no time-out.
    void SetTimeout(uint32_t milliseconds);

    int32_t GetState() const { return m_state; }
    int32_t GetErrorCode() const { return m_errorCode; }
    int32_t GetSystemError() const { return m_systemError; }
    // A system error of 0 is replaced by the socket layer's last error number.
    void SetError(int32_t code, int32_t systemError);

protected:
    // Puts the open socket in the mode the settings ask for.
    void ApplyBlockingMode();
    // Records a failure and closes the socket; always true, for "return Fail(...)".
    bool Fail(int32_t code, int32_t systemError);

    std::string m_host;
    uint16_t m_port;
    int32_t m_errorCode;
    int32_t m_systemError;
    uint32_t m_timeout;
    platform::SocketHandle m_socket;
    int32_t m_sentOfFirst;
    int32_t m_state;
    bool m_nonBlocking;
    std::deque<std::pair<std::unique_ptr<char[]>, int32_t>> m_sendQueue;
    int32_t m_receiveSize;
    // Where each receive lands before its bytes are copied into a buffer of their own size: a
    // kept chunk holds what arrived, not the receive size.
    std::unique_ptr<char[]> m_receiveArea;
    int32_t m_receiveAreaSize;
    // Non-blocking with a time-out: since when no byte has gone out.
    bool m_stalled;
    uint32_t m_stalledSince;
};

} // namespace vordane
