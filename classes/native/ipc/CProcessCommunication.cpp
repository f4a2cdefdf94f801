/*
 * Passes messages between two processes through one named shared memory block and two named
 * events. The client writes a length-prefixed message and sets the server event. The server's
 * Update takes that event, lets OnRequest rewrite the message in place and sets the client event,
 * and the client's Update takes that event and hands the reply to OnReply. m_awaitingReply keeps
 * the client to one message in flight; Send queues later ones and Update writes the oldest once
 * the reply has come. The size given to the constructor fixes the role, since m_size is never
 * changed afterwards.
 */
#include "classes/native/ipc/CProcessCommunication.h"

#include <cstring>

namespace vordane {

namespace {

// The byte count in front of the message.
constexpr uint32_t kLengthSize = 4;

// Copies the 4 bytes with memcpy, so the view needs no alignment; the count is in the machine's
// own byte order, the same order WriteLength stores.
uint32_t ReadLength(const uint8_t* view)
{
    uint32_t length = 0;
    std::memcpy(&length, view, kLengthSize);
    return length;
}

void WriteLength(uint8_t* view, uint32_t length)
{
    std::memcpy(view, &length, kLengthSize);
}

} // namespace

CProcessCommunication::CProcessCommunication(const std::string& name, uint32_t size)
    : m_size(size),
      m_connected(false),
      m_awaitingReply(false)
{
    // Server side: all three objects are created, and the && chain stops at the first Create that
    // returns true, which counts as failure and leaves m_connected false.
    if (size > 0) {
        m_connected = !m_mapping.Create(name + "_map", size) && !m_serverEvent.Create(name + "_server") &&
            !m_clientEvent.Create(name + "_client");
        return;
    }
    m_connected = !m_mapping.Open(name + "_map") && !m_serverEvent.Open(name + "_server") &&
        !m_clientEvent.Open(name + "_client");
    // A reply signalled to a client that ended before it took it would pass for the reply to
    // this client's first message.
    while (m_connected && m_clientEvent.TryTake()) {
    }
}

CProcessCommunication::~CProcessCommunication()
{
    m_clientEvent.Close();
    m_serverEvent.Close();
    m_mapping.Close();
}

bool CProcessCommunication::Send(const void* bytes, uint32_t length)
{
    // Only a connected client sends; a server answers in Update instead.
    if (m_size > 0 || !m_connected) {
        return true;
    }
    if (m_awaitingReply) {
        m_sendQueue.emplace_back(static_cast<const char*>(bytes), length);
        return false;
    }
    return Write(bytes, length);
}

bool CProcessCommunication::Write(const void* bytes, uint32_t length)
{
    uint32_t viewSize = 0;
    uint8_t* view = m_mapping.Map(viewSize);
    // A failed or too small mapping sends nothing and leaves m_awaitingReply false, so the client
    // is not left waiting for a reply that will never come.
    if (view == nullptr || viewSize < kLengthSize) {
        m_mapping.Unmap(view, viewSize);
        return true;
    }
    const uint32_t room = viewSize - kLengthSize;
    const auto* source = static_cast<const uint8_t*>(bytes);
    if (length <= room) {
        if (length > 0) {
            std::memcpy(view + kLengthSize, source, length);
        }
        WriteLength(view, length);
    } else if (room > 0) {
        std::memcpy(view + kLengthSize, source, room - 1);
        view[kLengthSize + room - 1] = source[length - 1];
        WriteLength(view, room);
    } else {
        WriteLength(view, 0);
    }
    m_mapping.Unmap(view, viewSize);
    m_serverEvent.Set();
    m_awaitingReply = true;
    return false;
}

bool CProcessCommunication::Update()
{
    if (!m_connected) {
        return true;
    }
    if (m_size > 0) {
        if (!m_serverEvent.TryTake()) {
            return false;
        }
        uint32_t viewSize = 0;
        uint8_t* view = m_mapping.Map(viewSize);
        if (view != nullptr && viewSize >= kLengthSize) {
            // The count comes from the other process: it never reaches past the memory.
            const uint32_t room = viewSize - kLengthSize;
            uint32_t length = ReadLength(view);
            length = length < room ? length : room;
            // OnRequest may change length, so the value is clamped to the room again before it is
            // stored back.
            OnRequest(view + kLengthSize, length);
            WriteLength(view, length < room ? length : room);
        }
        m_mapping.Unmap(view, viewSize);
        m_clientEvent.Set();
        return false;
    }
    if (!m_awaitingReply) {
        if (!m_sendQueue.empty()) {
            const std::string message = std::move(m_sendQueue.front());
            m_sendQueue.pop_front();
            Write(message.data(), static_cast<uint32_t>(message.size()));
        }
        return false;
    }
    if (m_clientEvent.TryTake()) {
        uint32_t viewSize = 0;
        uint8_t* view = m_mapping.Map(viewSize);
        if (view != nullptr && viewSize >= kLengthSize) {
            const uint32_t room = viewSize - kLengthSize;
            const uint32_t length = ReadLength(view);
            OnReply(view + kLengthSize, length < room ? length : room);
        }
        m_mapping.Unmap(view, viewSize);
        m_awaitingReply = false;
    }
    return false;
}

void CProcessCommunication::OnRequest(uint8_t*, uint32_t&) {}

void CProcessCommunication::OnReply(const uint8_t*, uint32_t) {}

} // namespace vordane
