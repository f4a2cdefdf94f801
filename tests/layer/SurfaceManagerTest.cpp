#include <set>
#include <string>

#include <gtest/gtest.h>

#include "classes/common/layer/CSurfaceManager.h"
#include "tests/layer/LayerTestSupport.h"

namespace vordane {
namespace {

using test::SLayerWorld;

// 10 x 10 at four bytes: 400 bytes each.
const char* const A = "a_10x10";
const char* const B = "b_10x10";
const char* const C = "c_10x10";
const char* const D = "d_10x10";
const char* const E = "e_10x10";

std::set<std::string> Names(const CSurfaceManager::SurfaceMap& map)
{
    std::set<std::string> names;
    for (const auto& entry : map)
        names.insert(entry.first);
    return names;
}

TEST(SurfaceManager, UsersOfOneNameShareOneSurface)
{
    SLayerWorld world;
    CSurfaceManager& cache = *world.cache;
    auto first = cache.Get(A);
    auto second = cache.Get(A);
    ASSERT_TRUE(first);
    EXPECT_EQ(first, second);
    EXPECT_EQ(2, cache.GetRefCount(first.get()));
    EXPECT_EQ(1, world.sizedLoader->decodes[A]);

    cache.Release(first.get());
    EXPECT_EQ(1, cache.GetRefCount(first.get()));
    EXPECT_EQ(std::set<std::string>{A}, Names(cache.GetActiveSurfaces()));
    cache.Release(first.get());
    EXPECT_EQ(0, cache.GetRefCount(first.get()));
    EXPECT_TRUE(cache.GetActiveSurfaces().empty());
    EXPECT_EQ(std::set<std::string>{A}, Names(cache.GetCachedSurfaces()));

    // Taken back from the cache, not read again.
    EXPECT_EQ(first, cache.Get(A));
    EXPECT_EQ(1, cache.GetRefCount(first.get()));
    EXPECT_TRUE(cache.GetCachedSurfaces().empty());
    EXPECT_EQ(1, world.sizedLoader->decodes[A]);
}

TEST(SurfaceManager, ReleasesOfStrangersAndExtraReleasesAreIgnored)
{
    SLayerWorld world;
    CSurfaceManager& cache = *world.cache;
    auto a = cache.Get(A);
    CSurface stranger;
    cache.Release(&stranger);
    cache.Release(nullptr);
    EXPECT_EQ(1, cache.GetRefCount(a.get()));
    cache.Release(a.get());
    cache.Release(a.get());
    EXPECT_EQ(std::set<std::string>{A}, Names(cache.GetCachedSurfaces()));
    EXPECT_EQ(a, cache.Get(A));
}

TEST(SurfaceManager, AnImageThatDoesNotLoadIsNotRecorded)
{
    SLayerWorld world;
    EXPECT_FALSE(world.cache->Get("missing_10x10"));
    EXPECT_FALSE(world.cache->Get("nosize"));
    EXPECT_TRUE(world.cache->GetActiveSurfaces().empty());
    EXPECT_TRUE(world.cache->GetCachedSurfaces().empty());
}

TEST(SurfaceManager, TheBudgetDropsTheOldestReleasesFirst)
{
    SLayerWorld world(1000);
    CSurfaceManager& cache = *world.cache;
    auto a = cache.Get(A);
    auto b = cache.Get(B);
    cache.Release(a.get());
    cache.Release(b.get());
    EXPECT_EQ((std::set<std::string>{A, B}), Names(cache.GetCachedSurfaces()));

    // 1200 bytes once c is loaded: c's own release finds the cache over budget and drops it.
    auto c = cache.Get(C);
    cache.Release(c.get());
    EXPECT_EQ((std::set<std::string>{A, B}), Names(cache.GetCachedSurfaces()));

    // Loading d needs no room yet (800 held); loading e then trims a, the oldest release.
    auto d = cache.Get(D);
    auto e = cache.Get(E);
    EXPECT_EQ(std::set<std::string>{B}, Names(cache.GetCachedSurfaces()));
    EXPECT_EQ(1, world.sizedLoader->decodes[B]);
    cache.Get(A);
    EXPECT_EQ(2, world.sizedLoader->decodes[A]);
}

TEST(SurfaceManager, ACacheExactlyAtItsBudgetKeepsTheRelease)
{
    SLayerWorld world(800);
    auto a = world.cache->Get(A);
    auto b = world.cache->Get(B);
    world.cache->Release(a.get());
    world.cache->Release(b.get());
    EXPECT_EQ((std::set<std::string>{A, B}), Names(world.cache->GetCachedSurfaces()));
}

TEST(SurfaceManager, DiscardForgetsOnlyUnusedSurfaces)
{
    SLayerWorld world;
    CSurfaceManager& cache = *world.cache;
    auto a = cache.Get(A);
    auto b = cache.Get(B);
    cache.Release(a.get());
    cache.Discard(A);
    cache.Discard(B);  // in use: untouched
    EXPECT_TRUE(cache.GetCachedSurfaces().empty());
    EXPECT_EQ(b, cache.Get(B));
    EXPECT_NE(a, cache.Get(A));
    EXPECT_EQ(2, world.sizedLoader->decodes[A]);
}

TEST(SurfaceManager, BytesAreCountedAsLoadedWhateverUsersDoToTheImage)
{
    SLayerWorld world(800);
    CSurfaceManager& cache = *world.cache;
    auto a = cache.Get(A);
    auto b = cache.Get(B);
    // A user redraws a at another size; the cache still counts the 400 bytes it loaded.
    a->Init(100, 100, ISurface::PIXEL_BITS_32, 0);
    cache.Release(a.get());
    cache.Release(b.get());
    cache.Discard(A);
    cache.ClearCache();
    // Nothing is held now: of three new images released, the first goes (1200 bytes held),
    // the other two stay within the budget.
    auto c = cache.Get(C);
    auto d = cache.Get(D);
    auto e = cache.Get(E);
    cache.Release(c.get());
    cache.Release(d.get());
    cache.Release(e.get());
    EXPECT_EQ((std::set<std::string>{D, E}), Names(cache.GetCachedSurfaces()));
}

} // namespace
} // namespace vordane
