// A set of tween ids holds exactly the tweens still registered: each id goes when its tween leaves
// the registry, however it leaves and however many came before it, and a copy forgets on its own.
#include "TweenTestSupport.h"

#include <memory>
#include <vector>

#include "classes/common/tween/CTweenIdSet.h"

namespace vordane {
namespace {

typedef std::vector<int32_t> Ids;

class TweenIdSetTest : public TweenFrames {
protected:
    // A tween that ends after the given number of frames.
    int32_t Start(int frames) { return RegisterTween(new ProbeTween("t", &events, frames)); }

    std::vector<std::string> events;
};

TEST_F(TweenIdSetTest, AnIdGoesWhenItsTweenLeavesTheRegistryHoweverItLeaves)
{
    struct Case {
        const char* how;
        // Ends the tween under id, or asks it to end at the next update.
        void (*end)(int32_t id);
    };
    const Case cases[] = {
        {"runs to its end", [](int32_t) {}},
        {"stopped", [](int32_t id) { StopTween(id); }},
        {"finished", [](int32_t id) { FinishTween(id); }},
        {"registry cleared", [](int32_t) { ClearTweenRegistry(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        ClearTweenRegistry();
        CTweenIdSet ids;
        const int32_t ending = Start(2);
        const int32_t running = Start(1000);
        ids.Add(ending);
        ids.Add(running);
        ids.Add(ending);
        EXPECT_EQ(2u, ids.GetCount());
        Frame(16);
        c.end(ending);
        // Stopped or finished, a tween is registered until the next update deletes it.
        EXPECT_EQ(IsTweenActive(ending), ids.Has(ending));
        Frame(16);
        EXPECT_FALSE(ids.Has(ending));
        EXPECT_EQ(IsTweenActive(running), ids.Has(running));
        for (int32_t id : ids.TakeAll()) {
            EXPECT_TRUE(IsTweenActive(id));
        }
    }
}

// The leak it closes: an effect that starts a new tween each cycle, as a looping handler does,
// used to leave one id a cycle behind.
TEST_F(TweenIdSetTest, ATweenThatStartsItsSuccessorKeepsOneId)
{
    CTweenIdSet ids;
    ids.Add(Start(1));
    for (int cycle = 0; cycle < 10000; ++cycle) {
        Frame(16);
        ids.Add(Start(1));
        ASSERT_EQ(1u, ids.GetCount());
    }
}

TEST_F(TweenIdSetTest, UnknownIdsAreNotKeptAndTakeAllGivesTheRestInAscendingOrder)
{
    CTweenIdSet ids;
    const int32_t first = Start(1000);
    const int32_t second = Start(1000);
    ids.Add(0);
    ids.Add(second + 100);
    ids.Add(second);
    ids.Add(first);
    EXPECT_EQ((Ids{first, second}), ids.TakeAll());
    EXPECT_TRUE(ids.IsEmpty());
    // Taken out and stopped, then added again before the registry deleted it: still held until
    // it goes, and forgotten then.
    StopTween(second);
    ids.Add(second);
    EXPECT_TRUE(ids.Has(second));
    Frame(16);
    EXPECT_TRUE(ids.IsEmpty());
    EXPECT_TRUE(IsTweenActive(first));
}

TEST_F(TweenIdSetTest, ACopyForgetsOnItsOwnAndASetMayGoBeforeItsTweens)
{
    const int32_t ending = Start(1);
    const int32_t running = Start(1000);
    auto original = std::make_unique<CTweenIdSet>();
    original->Add(ending);
    original->Add(running);
    CTweenIdSet copy = *original;
    EXPECT_EQ((Ids{ending, running}), original->TakeAll());
    EXPECT_EQ(2u, copy.GetCount());
    original.reset();
    Frame(16);
    EXPECT_EQ((Ids{running}), copy.TakeAll());
    CTweenIdSet moved;
    moved.Add(running);
    CTweenIdSet target = std::move(moved);
    StopTween(running);
    Frame(16);
    EXPECT_TRUE(target.IsEmpty());
}

} // namespace
} // namespace vordane
