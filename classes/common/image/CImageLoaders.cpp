/*
 * Keeps a list of image decoders and a file factory, and loads an image by name by trying the
 * decoders in a fixed order until one returns false, which here means success. Load takes a fresh
 * file from the factory for each call. Every attempt goes through DecodeFromStart, so each decoder
 * sees the file from position 0. Decoders must be registered before Load or Decode can try them.
 */
#include "classes/common/image/CImageLoaders.h"

#include <algorithm>
#include <cassert>
#include <string>

#include "classes/common/file/CFileName.h"

namespace vordane {

CImageLoaders::CImageLoaders(std::shared_ptr<CFileFactory> fileFactory)
    : m_fileFactory(std::move(fileFactory))
{
}

CImageLoaders::~CImageLoaders() = default;

void CImageLoaders::GetExtensions(std::vector<std::string>&)
{
    assert(!"CImageLoaders has no extensions of its own");
}

bool CImageLoaders::DecodeFromStart(IImageLoader& loader, const std::shared_ptr<ISurface>& surface,
                                    const std::shared_ptr<CFile>& file)
{
    // Decoders read from where the file stands; a pack entry starts at its own position 0.
    file->Seek(0, 0);
    return loader.Decode(surface, file);
}

bool CImageLoaders::Decode(std::shared_ptr<ISurface> surface, std::shared_ptr<CFile> file)
{
    // With no file there is nothing to decode, and that counts as a failure.
    if (!file)
        return true;
    // The first decoder that succeeds ends the search, so registration order decides which decoder
    // wins a file that several accept.
    for (const auto& loader : m_loaders)
        if (!DecodeFromStart(*loader, surface, file))
            return false;
    return true;
}

bool CImageLoaders::Register(std::shared_ptr<IImageLoader> loader)
{
    if (!loader)
        return true;
    if (std::find(m_loaders.begin(), m_loaders.end(), loader) == m_loaders.end())
        m_loaders.push_back(std::move(loader));
    // Returns false both when the decoder is added and when it was already in the list.
    return false;
}

bool CImageLoaders::Load(std::shared_ptr<ISurface> surface, const char* name)
{
    if (!m_fileFactory || !name)
        return true;
    const std::shared_ptr<CFile> file = m_fileFactory->Create();
    if (!file)
        return true;
    // One vector serves every decoder; CJpg and CPng clear it before filling it.
    std::vector<std::string> extensions;

    if (!file->Open(name)) {
        const std::string extension = CFileName(name).GetExtension();
        if (!extension.empty()) {
            for (const auto& loader : m_loaders) {
                loader->GetExtensions(extensions);
                // Extensions are compared exactly, so a case variant matches only if the decoder
                // lists it, as CPng lists both png and PNG.
                if (std::find(extensions.begin(), extensions.end(), extension) == extensions.end())
                    continue;
                if (!DecodeFromStart(*loader, surface, file))
                    return false;
            }
        }
        // The extension may lie about the contents: every decoder gets its chance.
        if (!Decode(surface, file))
            return false;
    }

    const std::string base(name);
    for (const auto& loader : m_loaders) {
        loader->GetExtensions(extensions);
        for (const auto& extension : extensions) {
            // For name logo and extensions png and PNG, this tries logo.png, then logo.PNG; an
            // Open that returns true skips to the next candidate.
            const std::string candidate = base + "." + extension;
            if (file->Open(candidate.c_str()))
                continue;
            if (!DecodeFromStart(*loader, surface, file))
                return false;
        }
    }
    return true;
}

} // namespace vordane
