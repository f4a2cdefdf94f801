#pragma once

#include <cstdint>
#include <memory>

#include "classes/common/sound/ISound.h"

namespace vordane {

// A RIFF/WAVE file of PCM, 1 or 2 channels. The file stays open and its data bytes are delivered
// unchanged (8-bit samples stay unsigned), nothing is decoded.
class CWave : public ISound {
public:
    CWave();
    ~CWave() override;

    // Every chunk before the data must lie inside the file; a chunk of odd size is followed by a
    // pad byte. A data chunk that claims more than the file holds is read up to the file's end,
    // cut to whole sample frames.
    bool Open(std::shared_ptr<CFile> file) override;
    // 0 when not opened.
    int32_t Read(void* buffer, uint32_t bytes) override;
    void Rewind() override;
    uint32_t GetSamplesPerSec() override { return m_samplesPerSec; }
    uint16_t GetBitsPerSample() override { return m_bitsPerSample; }
    uint16_t GetChannels() override { return m_channels; }
    uint32_t GetDataSize() override { return m_dataSize; }
    uint32_t GetContinuationSize() override;

private:
    struct Layout {
        uint32_t samplesPerSec = 0;
        uint16_t bitsPerSample = 0;
        uint16_t channels = 0;
        uint32_t dataSize = 0;
        int32_t dataStart = 0;
    };
    // Reads the headers from the file's position. TRUE ON FAILURE.
    static bool Parse(CFile& file, Layout& layout);
    // Becomes the file with that layout, at the start of its data.
    void Adopt(std::shared_ptr<CFile> file, const Layout& layout);
    // Goes on with the "_b" file; false (the source unchanged) when there is none, it does not
    // parse or its format differs from the intro's (the player's output keeps the intro's rate,
    // channels and sample size), so the intro simply ends.
    bool Continue();
    bool HasFormatOf(uint32_t samplesPerSec, uint16_t bitsPerSample, uint16_t channels) const;

    std::shared_ptr<CFile> m_file;
    bool m_opened;
    uint32_t m_samplesPerSec;
    uint16_t m_bitsPerSample;
    uint16_t m_channels;
    uint32_t m_dataSize;
    int32_t m_continuationSize;
    int32_t m_dataStart;
    uint32_t m_bytesRead;
};

} // namespace vordane
