#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "classes/common/graphics/IDisplayObject.h"
#include "classes/common/graphics/ISurface.h"

namespace vordane {

// An image layer: one image surface shown through a display object's transform, and the object
// that reacts to the mouse (click, hover, drag). Made by the active layer factory.
class ILayer : public virtual IDisplayObject {
public:
    enum EVENT_TYPE {
        EVENT_CLICK = 0,
        EVENT_ROLLOVER = 1,
        EVENT_ROLLOUT = 2,
        EVENT_DRAGIN = 3,   // a drag begins
        EVENT_DRAG = 4,     // each frame of a drag
        EVENT_DRAGOUT = 5,  // a drag ends
        EVENT_COUNT = 6,
    };
    // An empty handler is "not set".
    typedef std::function<void()> EventHandler;

    ~ILayer() override = default;

    virtual std::shared_ptr<ISurface> GetImage() const = 0;
    virtual std::shared_ptr<ISurface> GetMask() const = 0;
    // 0xRRGGBB, used by layer mode 3.
    virtual int32_t GetColorKey() const = 0;
    virtual int32_t GetClickableThreshold() const = 0;
    virtual bool IsDraggable() const = 0;
    // Other kinds than EVENT_TYPE's six answer an empty handler and false.
    virtual EventHandler GetEventHandler(int32_t kind) const = 0;
    virtual bool IsEventEnabled(int32_t kind) const = 0;
    virtual void SetImage(std::shared_ptr<ISurface> image) = 0;
    virtual void SetMask(std::shared_ptr<ISurface> mask) = 0;
    virtual void SetColorKey(int32_t key) = 0;
    virtual void SetClickableThreshold(int32_t threshold) = 0;
    virtual void SetDraggable(bool draggable) = 0;
    virtual void SetEventHandler(int32_t kind, EventHandler handler) = 0;
    virtual void SetEventEnabled(int32_t kind, bool enabled) = 0;
    virtual void BeginDrag() = 0;

protected:
    ILayer() = default;
};

} // namespace vordane
