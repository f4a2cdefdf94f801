/*
 * Fixture for the layer tag tests, built on EngineTest. SetUp sizes the surface cache before any
 * engine exists. StartEngine builds and boots the engine, and RunScript adds a script and one
 * frame on top of it. Node and Users read the stage's root layer and surface cache afterwards.
 */
#include "tests/engine_layer/LayerTagFixture.h"

#include "classes/common/layer/CSurfaceManager.h"
#include "classes/common/settings/CDynamicVariables.h"

namespace vordane::layertest {

void LayerTagTest::SetUp()
{
    EngineTest::SetUp();
    // 16 << 20 is 16,777,216 bytes. It is set here, before StartEngine, so the engine made later
    // already sees it.
    CDynamicVariables::GetInstance()->SetInt("ini.SurfaceCacheSize", 16 << 20);
}

void LayerTagTest::StartEngine(std::shared_ptr<ISurfaceFactory> surfaceFactory)
{
    if (!Exists("main.iet")) {
        Write("main.iet", "");
    }
    MakeEngine(true, std::move(surfaceFactory));
    ASSERT_FALSE(m_engine->Boot());
}

void LayerTagTest::RunScript(const std::string& text)
{
    Write("main.iet", text);
    StartEngine();
    // Advances the clock by 16 past m_now, so the script gets one frame to run its tags.
    Frame(m_now + 16);
}

std::shared_ptr<CLayerSet> LayerTagTest::Node(const std::string& path)
{
    return Stage().m_rootLayer->FindChild(path);
}

int32_t LayerTagTest::Users(const std::string& name)
{
    const CSurfaceManager::SurfaceMap& active = Stage().m_surfaceCache->GetActiveSurfaces();
    const auto found = active.find(name);
    // A name missing from the active map gives 0 without asking the cache, so a released image
    // reads the same as one never loaded.
    return found == active.end() ? 0 : Stage().m_surfaceCache->GetRefCount(found->second.get());
}

} // namespace vordane::layertest
