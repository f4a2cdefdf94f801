/*
 * Makes a plain CActor for each accepted socket; derived factories override Create to make other
 * actor types.
 */
#include "classes/native/net/CActorFactory.h"

#include "classes/native/net/CActor.h"

namespace vordane {

CActorFactory::CActorFactory() = default;

CActorFactory::~CActorFactory() = default;

CActor* CActorFactory::Create(platform::SocketHandle socket, const std::string& peerAddress)
{
    return new CActor(socket, peerAddress);
}

} // namespace vordane
