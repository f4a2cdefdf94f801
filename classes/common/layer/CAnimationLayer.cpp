#include "classes/common/layer/CAnimationLayer.h"

#include "classes/common/graphics/CFrameChanges.h"
#include "platform/clock/Clock.h"

namespace vordane {

CAnimationLayer::CAnimationLayer() : m_start(0) {}

CAnimationLayer::~CAnimationLayer() = default;

void CAnimationLayer::Start(std::shared_ptr<IDisplayObject> first)
{
    CFrameChanges::Mark();
    m_start = platform::NowMilliseconds();
    m_frames.clear();
    m_frames[0] = std::move(first);
}

void CAnimationLayer::AddFrame(std::shared_ptr<IDisplayObject> frame, uint32_t time)
{
    CFrameChanges::Mark();
    m_frames[time] = std::move(frame);
}

CAnimationLayer::Frames& CAnimationLayer::GetFrames()
{
    return m_frames;
}

const IDisplayObject* CAnimationLayer::FirstFrame() const
{
    const auto first = m_frames.find(0);
    return first == m_frames.end() ? nullptr : first->second.get();
}

int32_t CAnimationLayer::GetRight() const
{
    const IDisplayObject* first = FirstFrame();
    return first ? first->GetRight() : m_x;
}

int32_t CAnimationLayer::GetBottom() const
{
    const IDisplayObject* first = FirstFrame();
    return first ? first->GetBottom() : m_y;
}

int32_t CAnimationLayer::GetWidth() const
{
    const IDisplayObject* first = FirstFrame();
    return first ? first->GetWidth() : 0;
}

int32_t CAnimationLayer::GetHeight() const
{
    const IDisplayObject* first = FirstFrame();
    return first ? first->GetHeight() : 0;
}

IDisplayObject* CAnimationLayer::Clone(bool copyState)
{
    CAnimationLayer* copy = new CAnimationLayer();
    if (copyState) {
        copy->CopyFrom(*this);
        copy->m_frames = m_frames;
        copy->m_start = m_start;
    }
    return copy;
}

void CAnimationLayer::DrawSelf(const CMatrix2D& world, float opacity, int32_t)
{
    uint32_t elapsed = platform::NowMilliseconds() - m_start;
    // The end of a cycle: the first empty frame. Frames at or after it never show.
    uint32_t cycle = 0;
    bool cycles = false;
    for (const auto& frame : m_frames) {
        if (!frame.second) {
            cycle = frame.first;
            cycles = true;
            break;
        }
    }
    if (cycles) {
        // A cycle of no length would have to restart for ever: nothing is shown.
        if (cycle == 0)
            return;
        // Whole cycles at once, so a long pause costs no more than a frame.
        if (elapsed >= cycle) {
            m_start += elapsed - elapsed % cycle;
            elapsed %= cycle;
        }
    }
    std::shared_ptr<IDisplayObject> shown;
    for (const auto& frame : m_frames) {
        if (frame.first > elapsed)
            break;
        if (!frame.second)
            return;
        shown = frame.second;
    }
    // Past the last time of a series without an end nothing shows: the frame due is the one
    // before the next time, and the last stored time has no next.
    const auto next = m_frames.upper_bound(elapsed);
    if (next == m_frames.end() || !shown)
        return;
    // Another frame, or the end of the series, is due later: the picture changes by itself.
    CFrameChanges::MarkNextFrame();
    shown->Draw(world, opacity);
}

} // namespace vordane
