#pragma once

#include "classes/common/backlog/IBackLogHost.h"

namespace vordane {

class CVordane;

// The engine as the back log sees it: a voice link replays its [voice] block as [seplay], and
// the scroll view sees the stage's logical screen.
class CVordaneBackLogHost : public IBackLogHost {
public:
    explicit CVordaneBackLogHost(CVordane& engine);
    ~CVordaneBackLogHost() override;
    CVordaneBackLogHost(const CVordaneBackLogHost&) = delete;
    CVordaneBackLogHost& operator=(const CVordaneBackLogHost&) = delete;

    void PlayVoice(const CScriptBlock& voice) override;
    CRect GetScreenArea() override;

private:
    CVordane& m_engine;
};

} // namespace vordane
