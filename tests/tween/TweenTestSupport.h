#pragma once

#include "classes/common/tween/ITween.h"
#include "classes/common/tween/TTween.h"
#include "classes/common/tween/TweenRegistry.h"
#include "platform/clock/Clock.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace vordane {

// Every value a setter received, in order.
struct ValueLog {
    std::vector<int> values;
    TTween<int>::Setter Setter()
    {
        return [this](int value) { values.push_back(value); };
    }
};

// An ITween that writes what happens to it into a shared event list ("A update 1000",
// "A stop", "A finish", "A deleted") and ends after a given number of updates.
class ProbeTween : public ITween {
public:
    ProbeTween(std::string name, std::vector<std::string>* events, int updatesToEnd)
        : name_(std::move(name)), events_(events), updatesToEnd_(updatesToEnd)
    {
    }
    ~ProbeTween() override
    {
        events_->push_back(name_ + " deleted");
        if (onDelete) onDelete();
    }
    bool Update(uint32_t now) override
    {
        events_->push_back(name_ + " update " + std::to_string(now));
        return ended_ || --updatesToEnd_ <= 0;
    }
    void Stop() override
    {
        events_->push_back(name_ + " stop");
        ended_ = true;
    }
    void Finish() override
    {
        events_->push_back(name_ + " finish");
        ended_ = true;
    }

    std::function<void()> onDelete;

private:
    std::string name_;
    std::vector<std::string>* events_;
    int updatesToEnd_;
    bool ended_ = false;
};

// Frames on the virtual clock; every test leaves the process-wide registry empty.
class TweenFrames : public ::testing::Test {
protected:
    explicit TweenFrames(uint32_t start = 1000) : clock_(start) {}
    void SetUp() override { ClearTweenRegistry(); }
    void TearDown() override { ClearTweenRegistry(); }

    uint32_t Now() const { return platform::NowMilliseconds(); }
    // Moves the clock on and runs the registry's step of a frame.
    void Frame(uint32_t ms)
    {
        clock_.Advance(ms);
        UpdateTweens(Now());
    }
    // Moves the clock on and updates one tween directly; its result.
    bool Step(ITween& tween, uint32_t ms)
    {
        clock_.Advance(ms);
        return tween.Update(Now());
    }

    platform::VirtualClock clock_;
};

}  // namespace vordane
