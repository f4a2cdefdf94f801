#pragma once

#include "classes/common/geometry/CRect.h"
#include "classes/common/script/CScriptBlock.h"

namespace vordane {

// What the back log needs of the engine that owns it: a voice heard again, and where the
// logical screen lies in the renderer, so that the scroll view knows which pages are seen.
class IBackLogHost {
public:
    virtual ~IBackLogHost() = default;

    // Plays the recorded [voice] block again as a replayed sound effect.
    virtual void PlayVoice(const CScriptBlock& voice) = 0;
    // The logical screen in renderer pixels: the side bars' offsets, the renderer's size less
    // both bars. An empty rectangle when nothing is drawn.
    virtual CRect GetScreenArea() = 0;

protected:
    IBackLogHost() = default;
    IBackLogHost(const IBackLogHost&) = default;
    IBackLogHost& operator=(const IBackLogHost&) = default;
};

} // namespace vordane
