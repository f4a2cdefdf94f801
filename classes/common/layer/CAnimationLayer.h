#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "classes/common/graphics/CDisplayObject.h"

namespace vordane {

// Shows one of a series of display objects by the time since the cycle began: the frame with
// the greatest time not above it. An empty frame marks the end of a cycle, after which the
// series starts over; without one, nothing shows after the last time. Frames are drawn as
// children of this object and take no part in the update pass.
class CAnimationLayer : public CDisplayObject {
public:
    typedef std::map<uint32_t, std::shared_ptr<IDisplayObject>> Frames;

    CAnimationLayer();
    ~CAnimationLayer() override;

    // Restarts the clock with first as the only frame, at time 0.
    virtual void Start(std::shared_ptr<IDisplayObject> first);
    // Replaces any frame at the same time; an empty frame ends the cycle there.
    virtual void AddFrame(std::shared_ptr<IDisplayObject> frame, uint32_t time);
    virtual Frames& GetFrames();

    // The frame at time 0 gives the size; 0 without it (right and bottom: this object's x, y).
    int32_t GetRight() const override;
    int32_t GetBottom() const override;
    int32_t GetWidth() const override;
    int32_t GetHeight() const override;
    IDisplayObject* Clone(bool copyState) override;
    void DrawSelf(const CMatrix2D& world, float opacity, int32_t dirtyFlags) override;

private:
    const IDisplayObject* FirstFrame() const;

    Frames m_frames;
    uint32_t m_start;
};

} // namespace vordane
