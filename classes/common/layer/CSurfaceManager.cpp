/*
 * Hands out one shared surface per image name and counts its users. On the last Release the
 * surface moves into a cache keyed by name, with the name queued in release order. Get tries the
 * active map, then the cache, and only then loads the file through the factory and the loaders.
 * For each active surface, m_active, m_names and m_refCounts change together. m_loadedSizes and
 * m_bytesInUse cover every loaded surface, active or cached, until Uncount. Trim evicts cached
 * surfaces from the front of the queue while the bytes exceed the budget.
 */
#include "classes/common/layer/CSurfaceManager.h"

#include <algorithm>

#include "classes/common/graphics/CSurface.h"
#include "classes/common/memory/CWorkBudget.h"

namespace vordane {

CSurfaceManager::CSurfaceManager(std::shared_ptr<ISurfaceFactory> surfaceFactory,
                                 std::shared_ptr<CImageLoaders> imageLoaders, int32_t budget)
    : m_surfaceFactory(std::move(surfaceFactory)),
      m_imageLoaders(std::move(imageLoaders)),
      m_budget(budget),
      m_bytesInUse(0)
{
}

CSurfaceManager::~CSurfaceManager() = default;

std::shared_ptr<ISurface> CSurfaceManager::Get(const std::string& name)
{
    // No picture has the empty name: a colour layer made without a file looks for none on the disk.
    if (name.empty()) {
        return nullptr;
    }
    const auto active = m_active.find(name);
    if (active != m_active.end()) {
        // Another user of an active surface: it is counted but not charged again.
        ++m_refCounts[active->second.get()];
        return active->second;
    }

    const auto cached = m_cached.find(name);
    if (cached != m_cached.end()) {
        std::shared_ptr<ISurface> surface = cached->second;
        // Shown again, the picture is charged again as a new one would be; past the bound it
        // stays in the cache.
        auto* pixels = dynamic_cast<CSurface*>(surface.get());
        // Only a CSurface is charged; any other surface comes back from the cache without a
        // charge.
        if (pixels != nullptr && pixels->ChargeHeldPixels())
            return nullptr;
        m_cached.erase(cached);
        // The name leaves the queue so that Trim never evicts a surface that is in use again.
        const auto queued = std::find(m_releaseQueue.begin(), m_releaseQueue.end(), name);
        if (queued != m_releaseQueue.end())
            m_releaseQueue.erase(queued);
        m_active[name] = surface;
        m_names[surface.get()] = name;
        m_refCounts[surface.get()] = 1;
        return surface;
    }

    // Trim runs before the load, so the new image may take the byte count past the budget until
    // the next Trim.
    Trim();
    if (!m_surfaceFactory || !m_imageLoaders)
        return nullptr;
    // A name that finds nothing is looked for again each time: a save's blocks pay for each look.
    if (CWorkBudget::ChargeInForce(kLookupWork))
        return nullptr;
    std::shared_ptr<ISurface> surface = m_surfaceFactory->Create();
    // Load returning nonzero means failure; the surface is dropped, and nothing is counted or
    // stored.
    if (!surface || m_imageLoaders->Load(surface, name.c_str()))
        return nullptr;
    m_active[name] = surface;
    m_names[surface.get()] = name;
    m_refCounts[surface.get()] = 1;
    // The size at load is what Uncount later subtracts, whatever the surface reports by then.
    m_loadedSizes[surface.get()] = surface->GetSize();
    m_bytesInUse += surface->GetSize();
    return surface;
}

void CSurfaceManager::Release(ISurface* surface)
{
    const auto named = m_names.find(surface);
    if (named == m_names.end())
        return;
    int32_t& count = m_refCounts[surface];
    if (--count > 0)
        return;
    const std::string name = named->second;
    const auto active = m_active.find(name);
    if (active != m_active.end()) {
        // Over budget, the bytes are uncounted and the manager keeps no reference to the surface.
        if (m_bytesInUse > m_budget) {
            Uncount(surface);
        } else {
            // A picture nobody shows counts against no save's bound while the cache keeps it.
            if (auto* pixels = dynamic_cast<CSurface*>(surface))
                pixels->GiveUpCharge();
            m_cached[name] = active->second;
            // Queued at the back; Trim evicts from the front, so the oldest release goes first.
            m_releaseQueue.push_back(name);
        }
        m_active.erase(active);
    }
    m_names.erase(surface);
    m_refCounts.erase(surface);
}

void CSurfaceManager::ForgetCached(std::string name)
{
    const auto cached = m_cached.find(name);
    if (cached == m_cached.end())
        return;
    // Uncounted before erasing, while the cached pointer is still at hand as the size's key.
    Uncount(cached->second.get());
    m_cached.erase(cached);
    const auto queued = std::find(m_releaseQueue.begin(), m_releaseQueue.end(), name);
    if (queued != m_releaseQueue.end())
        m_releaseQueue.erase(queued);
}

void CSurfaceManager::Uncount(ISurface* surface)
{
    const auto size = m_loadedSizes.find(surface);
    if (size == m_loadedSizes.end())
        return;
    m_bytesInUse -= size->second;
    m_loadedSizes.erase(size);
}

void CSurfaceManager::Discard(const std::string& name)
{
    ForgetCached(name);
}

void CSurfaceManager::ClearCache()
{
    // Each pass removes the entry at begin, so the loop ends once the cache is empty.
    while (!m_cached.empty())
        ForgetCached(m_cached.begin()->first);
}

int32_t CSurfaceManager::GetRefCount(ISurface* surface)
{
    const auto found = m_refCounts.find(surface);
    return found == m_refCounts.end() ? 0 : found->second;
}

const CSurfaceManager::SurfaceMap& CSurfaceManager::GetActiveSurfaces()
{
    return m_active;
}

const CSurfaceManager::SurfaceMap& CSurfaceManager::GetCachedSurfaces()
{
    return m_cached;
}

void CSurfaceManager::Trim()
{
    // Only cached surfaces are evicted: with the queue empty the loop stops, even if active
    // surfaces alone exceed the budget.
    while (m_bytesInUse > m_budget && !m_releaseQueue.empty())
        ForgetCached(m_releaseQueue.front());
}

} // namespace vordane
