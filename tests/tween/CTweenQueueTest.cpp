/*
 * Tests for CTweenQueue, which runs its pushed tweens one after another in push order. Each test
 * drives the queue by frames from TweenFrames. Every value a tween sets, and every finish handler
 * it calls, goes into one shared event list, so a test can compare the exact order of everything
 * the queue did. The cases cover when the next tween starts, finishing early, stopping or
 * destroying the queue, and ending a registered queue from inside its own tweens' callbacks.
 */
#include "classes/common/tween/CTweenQueue.h"

#include "TweenTestSupport.h"

namespace vordane {
namespace {

typedef std::vector<std::string> Events;
typedef std::vector<int> Values;

class CTweenQueueTest : public TweenFrames {
protected:
    // A linear tween of the shared property, named for the event list.
    TTween<int>* NewTween(const std::string& name, int from, int to, int32_t duration, int32_t delay = 0)
    {
        // The tween is made with new because the queue deletes what it is given, as the "deleted"
        // events in the stop test show.
        auto* tween = new TTween<int>([this, name](int value) {
            property = value;
            events.push_back(name + " " + std::to_string(value));
        }, from, to, duration, delay);
        tween->SetOnFinish([this, name] { events.push_back(name + " done"); });
        return tween;
    }

    int property = -1;
    Events events;
};

TEST_F(CTweenQueueTest, NextTweenStartsInTheFrameItsPredecessorEnds)
{
    clock_.Set(900);
    CTweenQueue queue;
    queue.Push(NewTween("A", 0, 100, 100));
    queue.Push(NewTween("B", 0, 10, 50, 100));
    // At 900, A applies its start value and the queue reports it has not ended.
    EXPECT_FALSE(Step(queue, 0));
    EXPECT_FALSE(Step(queue, 100));  // 1000: A ends, B applies its start value
    EXPECT_EQ(events, (Events{ "A 0", "A 100", "A done", "B 0" }));
    EXPECT_FALSE(Step(queue, 100));  // 1100: B's pass starts
    // B's 50 ms pass runs from 1100, so at 1125 it is halfway: 0 + 10 * 25 / 50 = 5. At 1150 it
    // reaches 10 and the queue ends.
    EXPECT_FALSE(Step(queue, 25));
    EXPECT_TRUE(Step(queue, 25));
    EXPECT_EQ(events, (Events{ "A 0", "A 100", "A done", "B 0", "B 0", "B 5", "B 10", "B done" }));
}

TEST_F(CTweenQueueTest, EmptyQueueEndsAtOnce)
{
    CTweenQueue queue;
    EXPECT_TRUE(Step(queue, 0));
}

TEST_F(CTweenQueueTest, FinishLeavesTheLastTweensFinalValue)
{
    CTweenQueue queue;
    queue.Push(NewTween("A", 0, 10, 100));
    queue.Push(NewTween("B", 10, 20, 100));
    queue.Push(NewTween("C", 20, 5, 100));
    Step(queue, 0);
    Step(queue, 50);
    events.clear();
    // A is at 5 here. Finish then gives each tween, including B and C that never started, its end
    // value and its handler, in push order.
    queue.Finish();
    EXPECT_EQ(events, (Events{ "A 10", "A done", "B 20", "B done", "C 5", "C done" }));
    EXPECT_EQ(property, 5);
    // After Finish, the next step reports that the queue has ended.
    EXPECT_TRUE(Step(queue, 10));
}

TEST_F(CTweenQueueTest, StopAndDestructionDeleteEveryTweenWithoutFinishing)
{
    for (bool stop : { true, false }) {
        events.clear();
        {
            CTweenQueue queue;
            queue.Push(new ProbeTween("A", &events, 5));
            queue.Push(new ProbeTween("B", &events, 5));
            Step(queue, 0);
            if (stop) {
                queue.Stop();
                EXPECT_TRUE(Step(queue, 10));
            }
        }
        // After Stop, even B, which never ran, gets a stop call before it is deleted. Plain
        // destruction only deletes.
        const Events expected = stop ? Events{ "A update 1000", "A stop", "A deleted", "B stop", "B deleted" }
                                     : Events{ "A update 1000", "A deleted", "B deleted" };
        EXPECT_EQ(events, expected);
        // The clock goes back to 1000 so that the second round also expects "A update 1000".
        clock_.Set(1000);
    }
}

// A registered queue ended by the callbacks of its own front tween, or of a tween it finishes.
TEST_F(CTweenQueueTest, QueueEndedFromItsOwnTweensCallbacks)
{
    enum Trigger { FROM_HANDLER, FROM_SETTER };
    struct Case {
        const char* name;
        Trigger trigger;
        bool finish;
        Events expected;
    } cases[] = {
        { "stop from handler", FROM_HANDLER, false, { "A 0", "A 50", "A 100", "A done" } },
        { "finish from handler", FROM_HANDLER, true,
          { "A 0", "A 50", "A 100", "A done", "B 20", "B done", "C 30", "C done" } },
        { "stop from setter", FROM_SETTER, false, { "A 0", "A 50" } },
        { "finish from setter", FROM_SETTER, true,
          { "A 0", "A 50", "A 100", "A done", "B 20", "B done", "C 30", "C done" } },
    };
    for (const Case& c : cases) {
        ClearTweenRegistry();
        events.clear();
        auto* queue = new CTweenQueue();
        const int32_t id = RegisterTween(queue);
        // c and id outlive every lambda that holds end, because each queue ends within its own
        // round.
        auto end = [&c, id] { c.finish ? FinishTween(id) : StopTween(id); };
        TTween<int>* a;
        if (c.trigger == FROM_HANDLER) {
            a = NewTween("A", 0, 100, 100);
            a->SetOnFinish([this, end] {
                events.push_back("A done");
                end();
            });
        } else {
            a = new TTween<int>([this, end, fired = false](int value) mutable {
                events.push_back("A " + std::to_string(value));
                // fired makes sure end runs only once, even if the setter sees 50 again.
                if (value == 50 && !fired) {
                    fired = true;
                    end();
                }
            }, 0, 100, 100, 0);
            a->SetOnFinish([this] { events.push_back("A done"); });
        }
        queue->Push(a);
        TTween<int>* b = NewTween("B", 10, 20, 100);
        // B's handler finishes the queue again while the queue is finishing.
        b->SetOnFinish([this, id] {
            events.push_back("B done");
            // This FinishTween reaches a queue that is already finishing. The expected events show
            // C still runs exactly once.
            FinishTween(id);
        });
        queue->Push(b);
        queue->Push(NewTween("C", 20, 30, 100));

        Frame(0);
        Frame(50);
        // The handler cases need a third frame, at 100 ms, before A finishes and calls its
        // handler.
        if (c.trigger == FROM_HANDLER) Frame(50);
        EXPECT_EQ(events, c.expected) << c.name;
        // The queue was ended during an update, and it has already left the registry when that
        // frame returns.
        EXPECT_FALSE(IsTweenActive(id)) << c.name;
    }
}

}  // namespace
}  // namespace vordane
