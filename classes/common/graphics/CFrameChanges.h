#pragma once

#include <cstdint>

namespace vordane {

// Whether the next frame must be composed anew. Whatever may change what a frame shows says so
// here: display objects and layers when their state changes, surfaces when their pixels are
// written, the layer tree when its pages change, renderers when their frame is lost, the stage
// on a resize. The stage composes a frame only when something was marked since it composed the
// last one, and otherwise shows that frame again (CStage::Render). Drawing that changes with
// time alone (animations, movies) asks for the next frame while it draws. The marks are counted
// process-wide, so that any number of stages can each compare with what they composed; one
// thread uses them, as every graphics object.
class CFrameChanges {
public:
    // Something that may be on screen changed.
    static void Mark();
    // What is being drawn will look different at the next frame without any further change.
    static void MarkNextFrame();
    // Counters that grow with every Mark and every MarkNextFrame.
    static uint64_t GetChangeCount();
    static uint64_t GetNextFrameCount();
};

} // namespace vordane
