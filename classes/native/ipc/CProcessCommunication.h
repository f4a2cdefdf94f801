#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "platform/os/SharedObjects.h"

namespace vordane {

// A message channel between two processes of this machine: one shared block of memory holding
// one message at a time (its byte count N in 4 bytes, then N bytes) and two auto-reset events
// that pass the turn. The creating side (the server, normally an external debugger) answers
// requests in place; the opening side (the client) sends messages one at a time and writes the
// next only after it has seen the reply to the last. Both sides poll once per frame and never
// wait. A channel that could not be set up stays unconnected for its whole life.
class CProcessCommunication {
public:
    // A size above 0 creates the channel of that many bytes (server); 0 opens an existing one
    // (client). The objects are named by the name followed by "_map", "_server" and "_client".
    CProcessCommunication(const std::string& name, uint32_t size);
    // Closes the client event, the server event and the memory, in that order; queued
    // messages are dropped.
    virtual ~CProcessCommunication();
    CProcessCommunication(const CProcessCommunication&) = delete;
    CProcessCommunication& operator=(const CProcessCommunication&) = delete;

    // Client: writes the message now, or queues a copy while a reply is awaited. A message
    // longer than the memory holds is cut to fit, keeping its last byte (the terminating zero
    // of a text). TRUE when it cannot send: on a server or an unconnected channel.
    bool Send(const void* bytes, uint32_t length);
    // One poll: the server answers a waiting request; the client takes a reply, or writes the
    // oldest queued message when no reply is awaited. TRUE when the channel is not connected.
    bool Update();

    bool IsConnected() const { return m_connected; }
    bool IsAwaitingReply() const { return m_awaitingReply; }
    // Messages waiting for their turn, oldest first.
    const std::deque<std::string>& GetSendQueue() const { return m_sendQueue; }

protected:
    // Server: the request's bytes in the shared memory; the answer is written in place and its
    // length stored back (never beyond the memory). The request itself is the default reply.
    virtual void OnRequest(uint8_t* message, uint32_t& length);
    // Client: the reply's bytes; ignored by default.
    virtual void OnReply(const uint8_t* reply, uint32_t length);

private:
    // Writes one message into the memory and hands the turn to the server.
    bool Write(const void* bytes, uint32_t length);

    uint32_t m_size;
    platform::SharedMemory m_mapping;
    platform::NamedEvent m_serverEvent;
    platform::NamedEvent m_clientEvent;
    bool m_connected;
    bool m_awaitingReply;
    std::deque<std::string> m_sendQueue;
};

} // namespace vordane
