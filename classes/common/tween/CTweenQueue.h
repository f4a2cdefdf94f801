#pragma once

#include "classes/common/tween/ITween.h"

#include <deque>

namespace vordane {

// A tween that runs a sequence of tweens one after another; it owns them. Built with Push before
// it is registered, not changed afterwards.
class CTweenQueue : public ITween {
public:
    CTweenQueue();
    // Deletes the tweens still queued without stopping or finishing them.
    ~CTweenQueue() override;
    CTweenQueue(const CTweenQueue&) = delete;
    CTweenQueue& operator=(const CTweenQueue&) = delete;

    void Push(ITween* tween);

    // Updates the front tween; when it ends, the next one has its first update at the same time.
    // True once the queue is empty.
    bool Update(uint32_t now) override;
    // Stops and deletes every queued tween; the queue finishes at its next update.
    void Stop() override;
    // Finishes (final values, finish handlers) and deletes every queued tween, front first.
    void Finish() override;

private:
    std::deque<ITween*> tweens_;
    // The front tween while its Update runs. It is out of the deque then, so that its callbacks
    // may stop or finish this queue without deleting the tween that is calling them.
    ITween* running_;
};

}  // namespace vordane
