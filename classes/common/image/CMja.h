#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "classes/common/file/CFile.h"
#include "classes/common/graphics/ISurface.h"
#include "classes/common/image/CJpg.h"

namespace vordane {

// Plays a movie file of JPEG frames into a surface: "MJA", a flag byte (bit 0: every frame
// carries a grey mask), frames per second (32-bit little-endian), then the frames back to back,
// each a 32-bit length and a JPEG stream, with masks a second length and JPEG after it.
// The layer that shows the surface advances it each time it is drawn.
class CMja {
public:
    // One frame of the file.
    class CAddress {
    public:
        CAddress();

        uint32_t offset;    // file position of the frame's JPEG data
        uint32_t size;      // bytes of JPEG data
        uint32_t maskSize;  // bytes of the mask's JPEG data; 0 without masks
    };

    CMja();
    virtual ~CMja();
    CMja(const CMja&) = delete;
    CMja& operator=(const CMja&) = delete;

    // Reads the header and the frame table and shows frame 0. Fails (true) without the magic
    // or the frame rate, without frames, or when a frame claims more bytes than the file holds.
    // A frame rate of 0 shows frame 0 as a still that is not playing.
    virtual bool Open(std::shared_ptr<ISurface> surface, std::shared_ptr<CFile> file, bool loop);
    // The first call starts the clock; later calls show the frame due now. On the last frame a
    // looping movie starts over, any other stops.
    virtual void Update();
    virtual bool IsPlaying();

    // Decodes one frame (and its mask) into the surface; true on failure.
    bool ShowFrame(uint32_t index);

private:
    CJpg m_decoder;
    std::shared_ptr<ISurface> m_surface;
    std::shared_ptr<CFile> m_file;
    int32_t m_flags;
    std::vector<CAddress> m_frames;
    bool m_loop;
    uint32_t m_startTime;
    float m_msPerFrame;
    std::vector<uint8_t> m_frameData;
    std::vector<uint8_t> m_maskData;
};

} // namespace vordane
