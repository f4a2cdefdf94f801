/*
 * Tries the registered sound loaders in order on a file and keeps the first one that decodes it,
 * reporting failure as TRUE and success as false throughout. LoadFile opens names through the file
 * factory. Every attempt goes through LoadFromStart, so each loader reads from the file's start
 * whatever earlier attempts consumed.
 */
#include "classes/common/sound/CSoundLoaders.h"

#include <algorithm>

#include "classes/common/file/CFileName.h"

namespace vordane {

CSoundLoaders::CSoundLoaders(std::shared_ptr<CFileFactory> fileFactory)
    : m_fileFactory(std::move(fileFactory))
{
}

CSoundLoaders::~CSoundLoaders() = default;

void CSoundLoaders::GetExtensions(std::vector<std::string>&) {}

bool CSoundLoaders::LoadFromStart(ISoundLoader& loader, std::shared_ptr<ISound>& sound,
                                  const std::shared_ptr<CFile>& file)
{
    // An attempt that failed has moved the file; every loader starts at the first byte (a pack
    // entry's position 0).
    file->Seek(0, 0);
    return loader.Load(sound, file);
}

bool CSoundLoaders::Load(std::shared_ptr<ISound>& sound, std::shared_ptr<CFile> file)
{
    sound.reset();
    // With no file there is nothing to decode: failure, with the sound left empty.
    if (!file)
        return true;
    for (const auto& loader : m_loaders)
        if (!LoadFromStart(*loader, sound, file))
            return false;
    return true;
}

bool CSoundLoaders::AddLoader(std::shared_ptr<ISoundLoader> loader)
{
    if (!loader)
        return true;
    // Duplicates are found by pointer identity, so two distinct instances of one loader type both
    // register.
    if (std::find(m_loaders.begin(), m_loaders.end(), loader) == m_loaders.end())
        m_loaders.push_back(std::move(loader));
    return false;
}

bool CSoundLoaders::LoadFile(std::shared_ptr<ISound>& sound, const std::string& name)
{
    sound.reset();
    if (!m_fileFactory)
        return true;
    std::shared_ptr<CFile> file = m_fileFactory->Create();
    if (!file)
        return true;

    // Open reports success as false, and only then is the bare name tried.
    if (!file->Open(name.c_str())) {
        const std::string extension = CFileName(name).GetExtension();
        if (!extension.empty()) {
            for (const auto& loader : m_loaders) {
                std::vector<std::string> extensions;
                loader->GetExtensions(extensions);
                if (std::find(extensions.begin(), extensions.end(), extension) != extensions.end() &&
                    !LoadFromStart(*loader, sound, file))
                    return false;
            }
        }
        // The extension may be missing or lie about the contents: every loader gets its chance.
        if (!Load(sound, file))
            return false;
    }

    for (const auto& loader : m_loaders) {
        std::vector<std::string> extensions;
        loader->GetExtensions(extensions);
        for (const auto& extension : extensions) {
            const std::string candidate = name + "." + extension;
            // A candidate that fails to open, or that its loader cannot decode, moves on to the
            // next extension; the first decode ends the search.
            if (!file->Open(candidate.c_str()) && !LoadFromStart(*loader, sound, file))
                return false;
        }
    }
    // Nothing decoded: the caller gets an empty sound along with TRUE.
    sound.reset();
    return true;
}

} // namespace vordane
