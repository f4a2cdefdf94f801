#include "TweenTestSupport.h"

#include <algorithm>
#include <memory>

namespace vordane {
namespace {

typedef std::vector<std::string> Events;
typedef std::vector<int> Values;

class TweenRegistryTest : public TweenFrames {
protected:
    // A linear tween from 0 to 100 over duration ms, writing into log and counting finishes.
    TTween<int>* NewTween(ValueLog& log, int32_t duration, int* finishes = nullptr)
    {
        auto* tween = new TTween<int>(log.Setter(), 0, 100, duration, 0);
        if (finishes) tween->SetOnFinish([finishes] { ++*finishes; });
        return tween;
    }

    Events events;
};

TEST_F(TweenRegistryTest, UnknownIdsAndNoTweenAreIgnored)
{
    ValueLog log;
    const int32_t id = RegisterTween(NewTween(log, 100));
    EXPECT_GT(id, 0);
    EXPECT_EQ(RegisterTween(nullptr), 0);
    for (int32_t unknown : { 0, id + 1, -id }) {
        StopTween(unknown);
        FinishTween(unknown);
        EXPECT_FALSE(IsTweenActive(unknown));
        EXPECT_EQ(GetTween(unknown), nullptr);
    }
    Frame(0);
    Frame(50);
    EXPECT_EQ(log.values, (Values{ 0, 50 }));
}

TEST_F(TweenRegistryTest, FinishedTweenIsDeletedInTheFrameItEnds)
{
    auto* probe = new ProbeTween("A", &events, 2);
    const int32_t id = RegisterTween(probe);
    EXPECT_EQ(GetTween(id), probe);
    Frame(0);
    EXPECT_TRUE(IsTweenActive(id));
    Frame(16);
    EXPECT_FALSE(IsTweenActive(id));
    EXPECT_EQ(GetTween(id), nullptr);
    EXPECT_EQ(events, (Events{ "A update 1000", "A update 1016", "A deleted" }));
}

// A hash map would walk its entries in an order of its own; the registry walks ids upwards, also
// after erasures and after tweens registered during a walk have joined.
TEST_F(TweenRegistryTest, TweensAdvanceInAscendingIdOrder)
{
    std::vector<int32_t> seen;
    std::vector<std::unique_ptr<int32_t>> ids;  // each setter reports its own id from here
    std::function<void()> spawnMore;
    auto add = [&](int32_t duration, bool spawns) {
        ids.push_back(std::make_unique<int32_t>(0));
        int32_t* id = ids.back().get();
        *id = RegisterTween(new TTween<int>([&, id, spawns](int) {
            seen.push_back(*id);
            if (spawns) spawnMore();
        }, 0, 1, duration, 0));
    };
    bool spawned = false;
    spawnMore = [&] {
        if (spawned) return;
        spawned = true;
        for (int i = 0; i < 50; ++i) add(100000, false);
    };
    for (int i = 0; i < 300; ++i) add(i % 3 == 0 ? 16 : 100000, i == 150);

    const size_t expectedCounts[] = { 300, 350, 250 };  // the short ones end in the second frame
    for (size_t count : expectedCounts) {
        seen.clear();
        Frame(16);
        EXPECT_EQ(seen.size(), count);
        EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
        EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
    }
    EXPECT_EQ(seen.back(), *ids.back());
}

TEST_F(TweenRegistryTest, TweenRegisteredDuringTheWalkIsReachableAtOnce)
{
    ValueLog first, later, stopped;
    int32_t laterId = 0, stoppedId = 0;
    auto* starter = NewTween(first, 0);
    starter->SetOnFinish([&] {
        laterId = RegisterTween(NewTween(later, 100));
        stoppedId = RegisterTween(NewTween(stopped, 100));
        EXPECT_TRUE(IsTweenActive(laterId));
        EXPECT_NE(GetTween(laterId), nullptr);
        StopTween(stoppedId);
        EXPECT_TRUE(IsTweenActive(stoppedId));
    });
    RegisterTween(starter);
    Frame(0);
    Frame(10);  // starter ends, registers the others
    EXPECT_TRUE(later.values.empty());
    EXPECT_TRUE(IsTweenActive(stoppedId));
    Frame(10);  // first update of both
    EXPECT_EQ(later.values, (Values{ 0 }));
    EXPECT_TRUE(stopped.values.empty());
    EXPECT_FALSE(IsTweenActive(stoppedId));
    Frame(50);
    EXPECT_EQ(later.values, (Values{ 0, 50 }));
}

TEST_F(TweenRegistryTest, StoppedOrFinishedTweenStaysActiveUntilTheNextFrame)
{
    for (bool finish : { false, true }) {
        ValueLog log;
        int finishes = 0;
        const int32_t id = RegisterTween(NewTween(log, 100, &finishes));
        Frame(0);
        Frame(30);
        finish ? FinishTween(id) : StopTween(id);
        EXPECT_TRUE(IsTweenActive(id));
        EXPECT_EQ(log.values, finish ? (Values{ 0, 30, 100 }) : (Values{ 0, 30 }));
        EXPECT_EQ(finishes, finish ? 1 : 0);
        Frame(10);
        EXPECT_FALSE(IsTweenActive(id));
        EXPECT_EQ(log.values.size(), finish ? 3u : 2u);
        EXPECT_EQ(finishes, finish ? 1 : 0);
    }
}

// A finish handler reaching tweens earlier and later in the same walk.
TEST_F(TweenRegistryTest, FinishHandlerFinishesOtherTweensOfThePass)
{
    ValueLog early, middle, late;
    int earlyFinishes = 0, lateFinishes = 0;
    const int32_t earlyId = RegisterTween(NewTween(early, 10, &earlyFinishes));
    auto* middleTween = NewTween(middle, 10);
    const int32_t middleId = RegisterTween(middleTween);
    const int32_t lateId = RegisterTween(NewTween(late, 1000, &lateFinishes));
    middleTween->SetOnFinish([&] {
        FinishTween(earlyId);  // ended earlier in this pass: gone
        FinishTween(lateId);   // not yet updated: finishes now
        EXPECT_FALSE(IsTweenActive(earlyId));
        EXPECT_TRUE(IsTweenActive(lateId));
    });
    Frame(0);
    Frame(10);
    EXPECT_EQ(early.values, (Values{ 0, 100 }));
    EXPECT_EQ(earlyFinishes, 1);
    EXPECT_EQ(late.values, (Values{ 0, 100 }));  // the walk then deletes it without an update
    EXPECT_EQ(lateFinishes, 1);
    for (int32_t id : { earlyId, middleId, lateId }) EXPECT_FALSE(IsTweenActive(id));
}

// The sound manager's pattern: a handler that needs its own tween's id is installed afterwards.
TEST_F(TweenRegistryTest, HandlerInstalledThroughGetTween)
{
    ValueLog log;
    const int32_t id = RegisterTween(NewTween(log, 100));
    std::vector<int32_t> finishedIds;
    auto* tween = dynamic_cast<TTween<int>*>(GetTween(id));
    ASSERT_NE(tween, nullptr);
    tween->SetOnFinish([&finishedIds, id] { finishedIds.push_back(id); });
    Frame(0);
    Frame(100);
    EXPECT_EQ(finishedIds, (std::vector<int32_t>{ id }));
}

TEST_F(TweenRegistryTest, ClearDeletesWithoutCallingIntoTheTweens)
{
    ValueLog log;
    int finishes = 0;
    const int32_t plain = RegisterTween(NewTween(log, 100, &finishes));
    auto* probe = new ProbeTween("A", &events, 100);
    const int32_t probeId = RegisterTween(probe);
    Frame(0);
    // Whatever a deleted tween releases may reach the registry again.
    bool sawPlain = true;
    probe->onDelete = [&] {
        sawPlain = IsTweenActive(plain);
        StopTween(plain);
        FinishTween(probeId);
    };
    ClearTweenRegistry();
    EXPECT_FALSE(sawPlain);
    EXPECT_EQ(log.values, (Values{ 0 }));
    EXPECT_EQ(finishes, 0);
    EXPECT_EQ(events, (Events{ "A update 1000", "A deleted" }));
    EXPECT_FALSE(IsTweenActive(plain));
    EXPECT_FALSE(IsTweenActive(probeId));
}

}  // namespace
}  // namespace vordane
