/*
 * Drives one TCP client connection through the idle, connecting and connected states. From the
 * idle state Flush resolves the host, creates and configures the socket and starts the connect. It
 * then writes the queued buffers in order, with m_sentOfFirst marking how far into the first one
 * it got. ReceiveAtLeast reads into a reused area that grows by doubling and copies each chunk
 * out, joining several into one zero-terminated buffer. Deadlines are counted from m_timeout and
 * restart on each bit of progress; failures go through Fail, which records a code and the socket
 * error number and closes the socket back to idle.
 */
#include "classes/native/net/CClientSocket.h"

#include <cstring>
#include <limits>
#include <vector>

#include "platform/clock/Clock.h"

namespace vordane {

namespace {

// True once the clock has reached the deadline; both wrap modulo 2^32.
bool HasPassed(uint32_t deadline)
{
    // The signed difference survives wrap-around: with the deadline at 0x10 after a wrap and the
    // clock at 0xFFFFFFF8, the difference is -24 as an int32, so the deadline has not passed yet.
    return static_cast<int32_t>(platform::NowMilliseconds() - deadline) >= 0;
}

} // namespace

const int32_t CClientSocket::kInitialReceiveSize;
const uint32_t CClientSocket::kBlockingExchangeDeadline;

CClientSocket::CClientSocket(const std::string& host, uint16_t port)
    : m_host(host),
      m_port(port),
      m_errorCode(0),
      m_systemError(0),
      m_timeout(0),
      m_socket(platform::kNoSocket),
      m_sentOfFirst(0),
      m_state(STATE_IDLE),
      m_nonBlocking(false),
      m_receiveSize(kInitialReceiveSize),
      m_receiveAreaSize(0),
      m_stalled(false),
      m_stalledSince(0)
{
}

CClientSocket::~CClientSocket()
{
    Close();
}

void CClientSocket::Enqueue(std::unique_ptr<char[]> buffer, int32_t length)
{
    m_sendQueue.emplace_back(std::move(buffer), length < 0 ? 0 : length);
}

bool CClientSocket::Send(std::unique_ptr<char[]> buffer, int32_t length)
{
    Enqueue(std::move(buffer), length);
    return Flush();
}

bool CClientSocket::Flush()
{
    const bool timed = m_timeout != 0;
    // The deadline runs from the start of this call; each successful send later moves it forward.
    uint32_t deadline = platform::NowMilliseconds() + m_timeout;

    if (m_state == STATE_IDLE) {
        // Only an idle socket needs the address; looking the name up again on every poll of
        // an open connection would block each frame on the resolver.
        uint32_t address = 0;
        if (platform::ResolveAddress(m_host, address)) {
            SetError(ERROR_RESOLVE, platform::GetLastNetError());
            return true;
        }
        if (m_socket == platform::kNoSocket) {
            m_socket = platform::CreateTcpSocket();
            if (m_socket == platform::kNoSocket) {
                SetError(ERROR_CREATE, platform::GetLastNetError());
                return true;
            }
            // Blocking mode, no linger and no Nagle delay are set before connecting, so the
            // connect itself already follows the chosen mode.
            ApplyBlockingMode();
            platform::SetLingerOff(m_socket);
            platform::SetNoDelay(m_socket, true);
        }
        if (timed && HasPassed(deadline)) {
            return Fail(ERROR_CONNECT_TIMEOUT, 0);
        }
        const platform::CONNECT_RESULT started = platform::StartConnect(m_socket, address, m_port);
        if (started == platform::CONNECT_FAILED) {
            return Fail(ERROR_CONNECT, platform::GetLastNetError());
        }
        m_state = STATE_CONNECTING;
        m_stalled = false;
        // A non-blocking connect still in progress returns at once; a later Flush, finding
        // STATE_CONNECTING, goes straight to polling for writability.
        if (started == platform::CONNECT_PENDING && m_nonBlocking) {
            return false;
        }
    }

    while (!m_sendQueue.empty()) {
        if (timed && HasPassed(deadline)) {
            return Fail(ERROR_SEND_TIMEOUT, 0);
        }
        const uint32_t now = platform::NowMilliseconds();
        // Only non-blocking callers can stall across calls: m_stalledSince keeps the time of the
        // first poll without progress, and a whole time-out of such polls ends the connection.
        if (m_nonBlocking && timed && m_stalled && now - m_stalledSince >= m_timeout) {
            return Fail(ERROR_SEND_STALLED, 0);
        }
        platform::SocketPoll entry;
        entry.socket = m_socket;
        entry.wantWrite = true;
        // A zero wait makes the readiness query a poll that never blocks.
        if (platform::PollSockets(&entry, 1, 0) < 0) {
            return Fail(ERROR_SELECT, platform::GetLastNetError());
        }
        if (m_state == STATE_CONNECTING) {
            // An attempt that ended, well or not, reports the socket writable here: only its
            // pending error tells them apart.
            const int32_t pending = platform::TakePendingError(m_socket);
            if (pending != 0 && pending != platform::NETERR_WOULDBLOCK) {
                return Fail(ERROR_CONNECTION_FAILED, pending);
            }
        }
        bool progressed = false;
        if (entry.writable) {
            // Writability is taken as proof that the connection is up.
            m_state = STATE_CONNECTED;
            auto& first = m_sendQueue.front();
            const int32_t sent = platform::SendOnSocket(m_socket, first.first.get() + m_sentOfFirst,
                                                        first.second - m_sentOfFirst);
            if (sent < 0 && platform::GetLastNetError() != platform::NETERR_WOULDBLOCK) {
                return Fail(ERROR_SEND, platform::GetLastNetError());
            }
            if (sent >= 0) {
                m_sentOfFirst += sent;
                progressed = sent > 0;
                // Each send restarts the time-out, so it limits a pause rather than the whole
                // transfer.
                if (timed) {
                    deadline = platform::NowMilliseconds() + m_timeout;
                }
                if (m_sentOfFirst >= first.second) {
                    m_sendQueue.pop_front();
                    m_sentOfFirst = 0;
                }
                if (progressed) {
                    m_stalled = false;
                }
                // Loops again without sleeping after any send that did not fail; a zero-byte send
                // leaves progressed false but still loops.
                continue;
            }
        }
        if (!progressed && !m_stalled) {
            m_stalled = true;
            m_stalledSince = now;
        }
        if (m_nonBlocking) {
            return false;
        }
        // Blocking mode waits 1 ms between polls until the queue is empty or a deadline ends it.
        platform::SleepFor(1);
    }
    return false;
}

bool CClientSocket::Receive(std::unique_ptr<char[]>& buffer, int32_t* length)
{
    return ReceiveAtLeast(buffer, length, 0);
}

bool CClientSocket::ReceiveAtLeast(std::unique_ptr<char[]>& buffer, int32_t* length, int32_t minimum)
{
    // The outputs are reset first, so a failure or an empty result never leaves a stale buffer
    // behind.
    buffer.reset();
    if (length != nullptr) {
        *length = 0;
    }
    if (m_state != STATE_CONNECTED) {
        SetError(ERROR_NOT_CONNECTED, 0);
        return true;
    }
    const bool timed = m_timeout != 0;
    uint32_t deadline = platform::NowMilliseconds() + m_timeout;
    std::vector<std::pair<std::unique_ptr<char[]>, int32_t>> chunks;
    int64_t total = 0;
    bool failed = false;
    for (;;) {
        if (timed && HasPassed(deadline)) {
            SetError(ERROR_RECEIVE_TIMEOUT, 0);
            failed = true;
            break;
        }
        // The area only ever grows, to the current m_receiveSize, and is kept between calls.
        if (m_receiveAreaSize < m_receiveSize) {
            m_receiveArea.reset(new char[static_cast<size_t>(m_receiveSize)]);
            m_receiveAreaSize = m_receiveSize;
        }
        const int32_t received = platform::ReceiveFromSocket(m_socket, m_receiveArea.get(), m_receiveSize);
        if (received == 0) {
            Close();
            break;
        }
        if (received < 0) {
            if (platform::GetLastNetError() != platform::NETERR_WOULDBLOCK) {
                SetError(ERROR_RECEIVE, platform::GetLastNetError());
                failed = true;
                break;
            }
            if (m_nonBlocking) {
                // What has arrived is handed over; waiting for the rest is the caller's part.
                SetError(ERROR_NOTHING_YET, 0);
                break;
            }
            platform::SleepFor(1);
            continue;
        }
        std::unique_ptr<char[]> chunk(new char[static_cast<size_t>(received) + 1]);
        std::memcpy(chunk.get(), m_receiveArea.get(), static_cast<size_t>(received));
        chunk[received] = '\0';
        // A receive that filled the area suggests more is waiting, so the next one asks for twice
        // as much: 4095 becomes 8190. The limit keeps the doubling from overflowing int32.
        if (received == m_receiveSize && m_receiveSize <= std::numeric_limits<int32_t>::max() / 2 - 1) {
            m_receiveSize *= 2;
        }
        total += received;
        chunks.emplace_back(std::move(chunk), received);
        // With minimum 0, the first chunk always ends the loop.
        if (total >= minimum) {
            break;
        }
        if (timed) {
            deadline = platform::NowMilliseconds() + m_timeout;
        }
    }
    if (failed) {
        Close();
        return true;
    }
    // Nothing read, because the peer closed or nothing has arrived yet, is a success with no
    // buffer.
    if (chunks.empty()) {
        return false;
    }
    if (chunks.size() == 1) {
        // A single chunk already carries its terminating zero and is handed over as it is.
        buffer = std::move(chunks.front().first);
    } else {
        // Joined data needs total + 1 bytes; a total that would not fit an int32 together with its
        // zero is reported as a receive failure.
        if (total > std::numeric_limits<int32_t>::max() - 1) {
            SetError(ERROR_RECEIVE, platform::NETERR_NOBUFS);
            Close();
            return true;
        }
        buffer.reset(new char[static_cast<size_t>(total) + 1]);
        size_t offset = 0;
        for (const auto& piece : chunks) {
            std::memcpy(buffer.get() + offset, piece.first.get(), static_cast<size_t>(piece.second));
            offset += static_cast<size_t>(piece.second);
        }
        buffer[offset] = '\0';
    }
    if (length != nullptr) {
        *length = static_cast<int32_t>(total);
    }
    return false;
}

void CClientSocket::Close()
{
    if (m_socket != platform::kNoSocket) {
        platform::ShutdownSocket(m_socket);
        platform::CloseSocket(m_socket);
        m_socket = platform::kNoSocket;
    }
    m_state = STATE_IDLE;
    // The next connection starts the first buffer afresh; its start went to the old peer.
    m_sentOfFirst = 0;
    m_stalled = false;
}

int32_t CClientSocket::GetPendingBytes() const
{
    int64_t total = 0;
    for (const auto& item : m_sendQueue) {
        total += item.second;
    }
    // The sum is kept in 64 bits and clamped, so many large buffers cannot overflow the result.
    return total > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                        : static_cast<int32_t>(total);
}

void CClientSocket::SetNonBlocking(bool nonBlocking)
{
    m_nonBlocking = nonBlocking;
    ApplyBlockingMode();
}

void CClientSocket::SetTimeout(uint32_t milliseconds)
{
    m_timeout = milliseconds;
    ApplyBlockingMode();
}

void CClientSocket::SetError(int32_t code, int32_t systemError)
{
    m_errorCode = code;
    m_systemError = systemError != 0 ? systemError : platform::GetLastNetError();
}

void CClientSocket::ApplyBlockingMode()
{
    if (m_socket != platform::kNoSocket) {
        // A time-out needs a non-blocking socket even for a blocking caller, because time-outs are
        // counted by this code's own polling loops.
        platform::SetNonBlocking(m_socket, m_nonBlocking || m_timeout != 0);
    }
}

bool CClientSocket::Fail(int32_t code, int32_t systemError)
{
    SetError(code, systemError);
    Close();
    return true;
}

} // namespace vordane
