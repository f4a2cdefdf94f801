/*
 * Connects the back log to CVordane: a voice replays through the engine's [seplay] handler, and
 * the screen area is the renderer's size less the stage's offset on each side.
 */
#include "projects/vordane/engine/CVordaneBackLogHost.h"

#include "classes/native/stage/CStage.h"
#include "projects/vordane/engine/CVordane.h"

namespace vordane {

CVordaneBackLogHost::CVordaneBackLogHost(CVordane& engine) : m_engine(engine) {}

CVordaneBackLogHost::~CVordaneBackLogHost() = default;

void CVordaneBackLogHost::PlayVoice(const CScriptBlock& voice)
{
    CScriptBlock block = voice;
    m_engine.TagSePlay(block, true);
}

CRect CVordaneBackLogHost::GetScreenArea()
{
    const std::shared_ptr<CStage>& stage = m_engine.GetStage();
    if (!stage || !stage->m_renderer) {
        return CRect();
    }
    const int32_t x = static_cast<int32_t>(stage->m_screenOffsetX);
    const int32_t y = static_cast<int32_t>(stage->m_screenOffsetY);
    // The offset is trimmed from both sides: offset 10,20 on a 1280x720 renderer gives
    // 10,20,1260,680.
    return CRect(x, y, stage->m_renderer->GetWidth() - 2 * x, stage->m_renderer->GetHeight() - 2 * y);
}

} // namespace vordane
