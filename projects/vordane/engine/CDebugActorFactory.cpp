/*
 * Builds one CDebugActor for each call, giving it the socket, the peer's address and the engine
 * pointer the factory was built with.
 */
#include "projects/vordane/engine/CDebugActorFactory.h"

#include "projects/vordane/engine/CDebugActor.h"

namespace vordane {

CDebugActorFactory::CDebugActorFactory(CVordane* engine) : m_engine(engine) {}

CDebugActorFactory::~CDebugActorFactory() = default;

CActor* CDebugActorFactory::Create(platform::SocketHandle socket, const std::string& peerAddress)
{
    return new CDebugActor(socket, peerAddress, m_engine);
}

} // namespace vordane
