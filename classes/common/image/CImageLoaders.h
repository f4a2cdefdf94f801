#pragma once

#include <memory>
#include <vector>

#include "classes/common/file/CFileFactory.h"
#include "classes/common/image/IImageLoader.h"

namespace vordane {

// The decoders in registration order and the file factory they read through; loads an image by
// name with a fixed search over file names and decoders.
class CImageLoaders : public IImageLoader {
public:
    explicit CImageLoaders(std::shared_ptr<CFileFactory> fileFactory);
    ~CImageLoaders() override;

    // Not meaningful for the registry: a programming error that leaves the list alone.
    void GetExtensions(std::vector<std::string>& extensions) override;
    // Offers the file to every decoder in turn, each from the file's beginning; true when none
    // succeeds.
    bool Decode(std::shared_ptr<ISurface> surface, std::shared_ptr<CFile> file) override;

    // True for an empty pointer; a decoder already registered is not added twice.
    virtual bool Register(std::shared_ptr<IImageLoader> loader);
    // The name itself (by its extension's decoder first, then by every decoder), then the name
    // with each decoder's extensions appended. True when nothing decodes.
    virtual bool Load(std::shared_ptr<ISurface> surface, const char* name);

private:
    // Rewinds the file and lets one decoder try it.
    static bool DecodeFromStart(IImageLoader& loader, const std::shared_ptr<ISurface>& surface,
                                const std::shared_ptr<CFile>& file);

    std::shared_ptr<CFileFactory> m_fileFactory;
    std::vector<std::shared_ptr<IImageLoader>> m_loaders;
};

} // namespace vordane
