#pragma once

#include <cstdint>
#include <memory>

#include "classes/common/sound/ISound.h"

namespace vordane {

// An Ogg Vorbis file of 1 or 2 channels, read into memory once at Open and decoded as the player
// asks for bytes: signed 16-bit little-endian samples, interleaved by channel.
class CVorbis : public ISound {
public:
    CVorbis();
    ~CVorbis() override;

    // Refuses streams of more than two channels, and chains whose parts differ in rate or channels.
    bool Open(std::shared_ptr<CFile> file) override;
    // -1 when nothing is open. Damaged data ends the delivery where it stands.
    int32_t Read(void* buffer, uint32_t bytes) override;
    void Rewind() override;
    uint32_t GetSamplesPerSec() override { return uint32_t(m_samplesPerSec); }
    uint16_t GetBitsPerSample() override { return 16; }
    uint16_t GetChannels() override { return m_channels; }
    uint32_t GetDataSize() override { return m_dataSize; }
    uint32_t GetContinuationSize() override;

private:
    // The in-memory copy with its read cursor and the decoder over it; on the heap because the
    // decoder keeps pointers into itself and to its data source.
    struct CStream;
    struct Info {
        int32_t samplesPerSec = 0;
        uint16_t channels = 0;
        uint32_t dataSize = 0;
    };
    // Reads the file into a new stream and opens the decoder. TRUE ON FAILURE.
    static bool OpenStream(CFile& file, std::unique_ptr<CStream>& stream, Info& info);
    // Goes on with the "_b" file; false (the source unchanged) when there is none, it does not
    // decode or its rate or channels differ from the intro's (the player's output keeps the
    // intro's), so the intro simply ends.
    bool Continue();

    std::shared_ptr<CFile> m_file;
    std::unique_ptr<CStream> m_stream;
    int32_t m_samplesPerSec;
    uint16_t m_channels;
    uint32_t m_dataSize;
    int32_t m_continuationSize;
};

} // namespace vordane
