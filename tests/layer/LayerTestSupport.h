/*
 * Fixtures for layer tests. CAnyFiles yields files that open by name alone and hold no bytes.
 * CSizedLoader makes a solid image whose size and colour come from the file name. SLayerWorld
 * wires a null renderer drawing into a 320 × 240 target together with the factories, the loaders
 * and a surface cache built over them. Tests therefore choose image sizes and colours just by
 * naming paths, and make a load fail by putting "missing" in a name.
 */
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "classes/common/graphics/CLayerFactory.h"
#include "classes/common/graphics/CNullRenderer.h"
#include "classes/common/graphics/CSurfaceFactory.h"
#include "classes/common/image/CImageLoaders.h"
#include "classes/common/layer/CSurfaceManager.h"
#include "tests/image/MemoryFile.h"

namespace vordane::test {

// Every name opens, except names containing "missing".
class CAnyFiles : public CFileFactory {
public:
    class CNamedFile : public CMemoryFile {
    public:
        CNamedFile() : CMemoryFile({}) {}
        bool Open(const char* name) override
        {
            // True is failure here, as with the Decode and SetProperties calls that follow this
            // convention.
            if (std::string(name).find("missing") != std::string::npos)
                return true;
            // Any other name opens as empty contents under that name, and CSizedLoader later reads
            // the name back through GetName.
            Assign({}, name);
            return false;
        }
    };

    std::shared_ptr<CFile> Create() const override { return std::make_shared<CNamedFile>(); }
};

// "Decodes" any file named like "knob_20x10" into an opaque 32-bit image of that size, filled
// with a colour chosen by the name's first letter. Counts its decodes by name.
class CSizedLoader : public IImageLoader {
public:
    static uint32_t ColourOf(const std::string& name)
    {
        // Alpha is forced to 0xFF, and the first byte times 0x010305, kept to 24 bits, fills the
        // colour channels. Only the first letter counts, so "knob_20x20" and "knob" give the same
        // colour, which the slider tests rely on.
        return 0xFF000000u | (uint32_t(uint8_t(name[0])) * 0x010305u & 0xFFFFFFu);
    }

    void GetExtensions(std::vector<std::string>& extensions) override
    {
        extensions.assign(1, "img");
    }
    bool Decode(std::shared_ptr<ISurface> surface, std::shared_ptr<CFile> file) override
    {
        const std::string name = file->GetName();
        // The size is read after the last underscore, so "knob_20x10" gives 20 by 10. A missing
        // underscore, fewer than two numbers, or an Init that returns true all fail the decode.
        const size_t mark = name.rfind('_');
        int width = 0;
        int height = 0;
        if (mark == std::string::npos ||
            std::sscanf(name.c_str() + mark + 1, "%dx%d", &width, &height) != 2 ||
            surface->Init(width, height, ISurface::PIXEL_BITS_32, 0))
            return true;
        surface->Fill(ColourOf(name));
        // Counted under the full name, and only after a decode that succeeded.
        ++decodes[name];
        return false;
    }

    std::map<std::string, int> decodes;
};

// A software renderer drawing into a target of its own, with factories and loaders around it.
struct SLayerWorld {
    explicit SLayerWorld(int32_t budget = 1 << 30)
    {
        target->Init(320, 240, ISurface::PIXEL_BITS_32, 0);
        // The target is sized before it is handed over, so the renderer has 320 × 240 pixels to
        // draw into.
        renderer->SetRenderTarget(target.get());
        loaders->Register(sizedLoader);
        // Built in the body because it needs the budget argument; the member initialisers above
        // have all run by this point.
        cache = std::make_shared<CSurfaceManager>(surfaceFactory, loaders, budget);
    }

    std::shared_ptr<CNullRenderer> renderer = std::make_shared<CNullRenderer>();
    std::shared_ptr<CSurface> target = std::make_shared<CSurface>();
    std::shared_ptr<CLayerFactory> layerFactory = std::make_shared<CLayerFactory>(renderer);
    std::shared_ptr<CSurfaceFactory> surfaceFactory = std::make_shared<CSurfaceFactory>();
    std::shared_ptr<CSizedLoader> sizedLoader = std::make_shared<CSizedLoader>();
    std::shared_ptr<CImageLoaders> loaders =
        std::make_shared<CImageLoaders>(std::make_shared<CAnyFiles>());
    std::shared_ptr<CSurfaceManager> cache;
};

} // namespace vordane::test
