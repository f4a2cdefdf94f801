#pragma once

#include <string>

#include "platform/net/Socket.h"

namespace vordane {

class CActor;

// Makes the actor of each connection a CServerSocket accepts; the plain factory makes plain
// (echoing) actors.
class CActorFactory {
public:
    CActorFactory();
    virtual ~CActorFactory();
    // A new actor that owns the socket; the server owns the actor.
    virtual CActor* Create(platform::SocketHandle socket, const std::string& peerAddress);
};

} // namespace vordane
