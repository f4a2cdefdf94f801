#pragma once

#include <memory>
#include <string>
#include <vector>

#include "classes/common/file/CFileFactory.h"
#include "classes/common/sound/ISoundLoader.h"

namespace vordane {

// The loaders in registration order and the file factory they read through; finds the loader
// for a name. Both sound managers load through the engine's one instance.
class CSoundLoaders : public ISoundLoader {
public:
    explicit CSoundLoaders(std::shared_ptr<CFileFactory> fileFactory);
    ~CSoundLoaders() override;

    // The composite has no extensions of its own: nothing is added.
    void GetExtensions(std::vector<std::string>& extensions) override;
    // Offers the file to every loader in turn, each from the file's beginning. TRUE when none
    // succeeds.
    bool Load(std::shared_ptr<ISound>& sound, std::shared_ptr<CFile> file) override;
    // TRUE for an empty pointer; a loader already registered is not added twice (false).
    virtual bool AddLoader(std::shared_ptr<ISoundLoader> loader);
    // The name itself (by the loaders listing its extension first, then by every loader), then
    // the name with each loader's extensions appended ("se" -> "se.ogg", "se.OGG", "se.wav",
    // "se.WAV" with the engine's loaders). TRUE when nothing decodes.
    virtual bool LoadFile(std::shared_ptr<ISound>& sound, const std::string& name);

private:
    static bool LoadFromStart(ISoundLoader& loader, std::shared_ptr<ISound>& sound,
                              const std::shared_ptr<CFile>& file);

    std::shared_ptr<CFileFactory> m_fileFactory;
    std::vector<std::shared_ptr<ISoundLoader>> m_loaders;
};

} // namespace vordane
