#pragma once

#include "classes/common/tween/ITween.h"

#include <cstdint>
#include <functional>

namespace vordane {

// The process-wide registry of running tweens. It owns them, gives each an id (1 upwards, never
// 0, never reused) and advances them once per frame in ascending id order, deleting those that
// have finished. Users keep ids, never pointers: a tween that has ended is simply not found.
// Tween callbacks may call every operation here except UpdateTweens and ClearTweenRegistry.

// Takes ownership; returns the new id. Registered while the registry advances its tweens, the
// tween is found at once but first updated in the next frame. A null tween is refused with 0.
int32_t RegisterTween(ITween* tween);

// Advances every tween to the frame time now; the first step of every frame.
void UpdateTweens(uint32_t now);

// Unknown ids are ignored.
void StopTween(int32_t id);
void FinishTween(int32_t id);
// True until the update that deletes the tween, even after StopTween or FinishTween.
bool IsTweenActive(int32_t id);
// The tween under id, or null; a TTween<int> registered there may be cast back to call its setters.
ITween* GetTween(int32_t id);

// Calls ended with the id once, when the tween under id leaves the registry: deleted after it
// ended, was stopped or finished, or cleared. TRUE when no tween is registered under id: nothing
// is kept then. ended must not reach the registry.
bool WatchTween(int32_t id, std::function<void(int32_t)> ended);

// Deletes every tween without calling setters or finish handlers; at exit.
void ClearTweenRegistry();

}  // namespace vordane
