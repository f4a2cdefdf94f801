#include "classes/common/tween/CTweenQueue.h"

#include <memory>

namespace vordane {

CTweenQueue::CTweenQueue() : running_(nullptr) {}

CTweenQueue::~CTweenQueue()
{
    // Unlinked before deletion: a destructor with side effects sees a consistent queue.
    while (!tweens_.empty()) {
        std::unique_ptr<ITween> tween(tweens_.front());
        tweens_.pop_front();
    }
}

void CTweenQueue::Push(ITween* tween)
{
    tweens_.push_back(tween);
}

bool CTweenQueue::Update(uint32_t now)
{
    while (!tweens_.empty()) {
        std::unique_ptr<ITween> front(tweens_.front());
        tweens_.pop_front();
        running_ = front.get();
        const bool ended = front->Update(now);
        running_ = nullptr;
        if (!ended) {
            tweens_.push_front(front.release());
            return false;
        }
    }
    return true;
}

void CTweenQueue::Stop()
{
    // The running tween is deleted by Update when it returns; here it is only stopped.
    if (running_) running_->Stop();
    while (!tweens_.empty()) {
        std::unique_ptr<ITween> tween(tweens_.front());
        tweens_.pop_front();
        tween->Stop();
    }
}

void CTweenQueue::Finish()
{
    if (running_) running_->Finish();
    // Each tween leaves the deque before its finish handler runs, so a handler that finishes or
    // stops this queue again only deals with the tweens behind it.
    while (!tweens_.empty()) {
        std::unique_ptr<ITween> tween(tweens_.front());
        tweens_.pop_front();
        tween->Finish();
    }
}

}  // namespace vordane
