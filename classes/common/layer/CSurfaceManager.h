#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>

#include "classes/common/graphics/ISurface.h"
#include "classes/common/graphics/ISurfaceFactory.h"
#include "classes/common/image/CImageLoaders.h"

namespace vordane {

// The images that layers show by file name: one shared surface per name with a count of its
// users, and the surfaces nobody uses any more kept for reuse while the pixel bytes of
// everything held stay within a budget (the oldest release goes first). A kept surface holds no
// charge of a save's memory budget (CMemoryBudget); one handed out again charges the budget in
// force as a newly loaded one does.
class CSurfaceManager {
public:
    typedef std::unordered_map<std::string, std::shared_ptr<ISurface>> SurfaceMap;

    CSurfaceManager(std::shared_ptr<ISurfaceFactory> surfaceFactory,
                    std::shared_ptr<CImageLoaders> imageLoaders, int32_t budget);
    virtual ~CSurfaceManager();

    // The image of that name, loaded when neither used nor cached; empty for the empty name, when
    // it cannot be loaded, when the work budget in force refuses kLookupWork for looking for it,
    // or when the memory budget in force refuses it. Each success counts one user, to be matched
    // by one Release.
    virtual std::shared_ptr<ISurface> Get(const std::string& name);
    // Looking for a picture on the disk, found or not (the names tried, a folder read for their
    // letter case), in the units of CWorkBudget: about what a 128 x 128 picture costs.
    static constexpr uint64_t kLookupWork = 128 * 128 * 4;
    // Drops one user of a surface from Get; unknown surfaces are ignored. The last user's
    // release keeps the surface in the cache unless the budget is already exceeded.
    virtual void Release(ISurface* surface);
    // Forgets a cached (unused) surface of that name so that the next Get reads the file again.
    virtual void Discard(const std::string& name);
    virtual void ClearCache();
    // Users of an active surface; 0 for any other pointer.
    virtual int32_t GetRefCount(ISurface* surface);
    virtual const SurfaceMap& GetActiveSurfaces();
    virtual const SurfaceMap& GetCachedSurfaces();
    // Drops cached surfaces, oldest release first, while the bytes held exceed the budget.
    virtual void Trim();

private:
    // By value: callers pass names that live in the containers this changes.
    void ForgetCached(std::string name);
    // Takes a surface's bytes out of the count: the size it had when loaded, since an image
    // may since have been redrawn or re-initialised by its users.
    void Uncount(ISurface* surface);

    std::shared_ptr<ISurfaceFactory> m_surfaceFactory;
    std::shared_ptr<CImageLoaders> m_imageLoaders;
    int32_t m_budget;
    // 64-bit: several large images together may pass what 32 bits hold.
    int64_t m_bytesInUse;
    SurfaceMap m_active;
    std::unordered_map<ISurface*, std::string> m_names;
    std::unordered_map<ISurface*, int32_t> m_refCounts;
    SurfaceMap m_cached;
    std::deque<std::string> m_releaseQueue;
    // Size at load of every surface held, active or cached.
    std::unordered_map<ISurface*, int32_t> m_loadedSizes;
};

} // namespace vordane
