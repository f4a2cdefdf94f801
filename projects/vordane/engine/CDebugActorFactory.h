#pragma once

#include "classes/native/net/CActorFactory.h"

namespace vordane {

class CVordane;

// Makes the debug server's actors, each answering from the engine.
class CDebugActorFactory : public CActorFactory {
public:
    explicit CDebugActorFactory(CVordane* engine);
    ~CDebugActorFactory() override;
    CActor* Create(platform::SocketHandle socket, const std::string& peerAddress) override;

private:
    CVordane* m_engine;
};

} // namespace vordane
