#include "classes/common/sound/CWave.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace vordane {

namespace {

bool ReadBytes(CFile& file, void* out, uint32_t size) { return file.Read(out, size) != size; }

bool ReadU16(CFile& file, uint16_t& value)
{
    uint8_t bytes[2];
    if (ReadBytes(file, bytes, 2))
        return true;
    value = uint16_t(bytes[0] | (bytes[1] << 8));
    return false;
}

bool ReadU32(CFile& file, uint32_t& value)
{
    uint8_t bytes[4];
    if (ReadBytes(file, bytes, 4))
        return true;
    value = uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) |
            (uint32_t(bytes[3]) << 24);
    return false;
}

// Bytes left between the position and the end of the file; -1 when either is unknown.
int64_t Remaining(CFile& file)
{
    const int32_t position = file.Tell();
    const int32_t size = file.GetSize();
    if (position < 0 || size < 0)
        return -1;
    return int64_t(size) - position;
}

// Reads chunk headers until one with the id, skipping the others with their pad bytes. Leaves
// the file at the chunk's first byte. TRUE ON FAILURE, also for a chunk that runs past the file,
// unless cut is given: the wanted chunk then ends with the file and *cut says so (the data chunk
// of a cut download, or one whose size a streaming recorder left at 0xFFFFFFFF).
bool FindChunk(CFile& file, const char* id, uint32_t& size, bool* cut = nullptr)
{
    for (;;) {
        char chunkId[4];
        if (ReadBytes(file, chunkId, 4) || ReadU32(file, size))
            return true;
        const int64_t remaining = Remaining(file);
        if (remaining < 0)
            return true;
        const bool wanted = std::memcmp(chunkId, id, 4) == 0;
        if (size > remaining) {
            if (!wanted || !cut)
                return true;
            size = uint32_t(remaining);
            *cut = true;
        }
        if (wanted)
            return false;
        const int64_t skip = int64_t(size) + (size & 1u);
        if (skip > std::numeric_limits<int32_t>::max() || file.Seek(int32_t(skip), 1) != 0)
            return true;
    }
}

} // namespace

CWave::CWave()
    : m_opened(false),
      m_samplesPerSec(0),
      m_bitsPerSample(0),
      m_channels(0),
      m_dataSize(0),
      m_continuationSize(-1),
      m_dataStart(0),
      m_bytesRead(0)
{
}

CWave::~CWave() = default;

bool CWave::Parse(CFile& file, Layout& layout)
{
    char tag[4];
    if (ReadBytes(file, tag, 4) || std::memcmp(tag, "RIFF", 4) != 0)
        return true;
    uint32_t riffSize;
    if (ReadU32(file, riffSize) || ReadBytes(file, tag, 4) || std::memcmp(tag, "WAVE", 4) != 0)
        return true;

    uint32_t formatSize;
    if (FindChunk(file, "fmt ", formatSize) || formatSize < 16)
        return true;
    const int32_t formatStart = file.Tell();
    uint16_t formatTag, channels, blockAlign, bits;
    uint32_t samplesPerSec, averageBytes;
    if (ReadU16(file, formatTag) || ReadU16(file, channels) || ReadU32(file, samplesPerSec) ||
        ReadU32(file, averageBytes) || ReadU16(file, blockAlign) || ReadU16(file, bits))
        return true;
    const uint64_t bytesPerSample = bits / 8u;
    if (formatTag != 1 || (channels != 1 && channels != 2) ||
        averageBytes != uint64_t(channels) * samplesPerSec * bytesPerSample ||
        blockAlign != channels * bytesPerSample)
        return true;

    // Extra format bytes, and the pad of an odd-sized chunk, are skipped.
    const int64_t formatEnd = int64_t(formatStart) + formatSize + (formatSize & 1u);
    if (formatEnd > std::numeric_limits<int32_t>::max() || file.Seek(int32_t(formatEnd), 0) != 0)
        return true;
    uint32_t dataSize;
    bool cut = false;
    if (FindChunk(file, "data", dataSize, &cut))
        return true;
    // A cut data chunk ends on a whole sample frame, so that an "_b" file going on after it starts
    // on its first channel and sample byte.
    if (cut && blockAlign > 0)
        dataSize -= dataSize % blockAlign;
    const int32_t dataStart = file.Tell();
    if (dataStart < 0)
        return true;

    layout.samplesPerSec = samplesPerSec;
    layout.bitsPerSample = bits;
    layout.channels = channels;
    layout.dataSize = dataSize;
    layout.dataStart = dataStart;
    return false;
}

void CWave::Adopt(std::shared_ptr<CFile> file, const Layout& layout)
{
    m_file = std::move(file);
    m_samplesPerSec = layout.samplesPerSec;
    m_bitsPerSample = layout.bitsPerSample;
    m_channels = layout.channels;
    m_dataSize = layout.dataSize;
    m_dataStart = layout.dataStart;
    m_bytesRead = 0;
    m_opened = true;
}

bool CWave::Open(std::shared_ptr<CFile> file)
{
    m_opened = false;
    m_file.reset();
    m_bytesRead = 0;
    m_continuationSize = -1;
    Layout layout;
    if (!file || Parse(*file, layout))
        return true;
    Adopt(std::move(file), layout);
    return false;
}

bool CWave::Continue()
{
    const std::string name = GetContinuationName(m_file->GetName());
    if (name.empty())
        return false;
    std::shared_ptr<CFile> next(m_file->Clone(false));
    Layout layout;
    if (!next || next->Open(name.c_str()) || Parse(*next, layout) ||
        !HasFormatOf(layout.samplesPerSec, layout.bitsPerSample, layout.channels))
        return false;
    Adopt(std::move(next), layout);
    return true;
}

bool CWave::HasFormatOf(uint32_t samplesPerSec, uint16_t bitsPerSample, uint16_t channels) const
{
    return m_samplesPerSec == samplesPerSec && m_bitsPerSample == bitsPerSample && m_channels == channels;
}

int32_t CWave::Read(void* buffer, uint32_t bytes)
{
    if (!m_opened || !buffer)
        return 0;
    bytes = std::min<uint32_t>(bytes, std::numeric_limits<int32_t>::max());
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint32_t total = 0;
    for (;;) {
        const uint32_t wanted = std::min(bytes - total, m_dataSize - m_bytesRead);
        const uint32_t got = wanted > 0 ? m_file->Read(out + total, wanted) : 0;
        m_bytesRead += got;
        total += got;
        if (m_bytesRead < m_dataSize || !Continue())
            break;
    }
    return int32_t(total);
}

void CWave::Rewind()
{
    if (!m_opened)
        return;
    m_file->Seek(m_dataStart, 0);
    m_bytesRead = 0;
}

uint32_t CWave::GetContinuationSize()
{
    if (m_continuationSize < 0) {
        m_continuationSize = 0;
        const std::string name = m_file ? GetContinuationName(m_file->GetName()) : std::string();
        std::shared_ptr<CFile> next(name.empty() ? nullptr : m_file->Clone(false));
        CWave continuation;
        if (next && !next->Open(name.c_str()) && !continuation.Open(next) &&
            HasFormatOf(continuation.GetSamplesPerSec(), continuation.GetBitsPerSample(), continuation.GetChannels()))
            m_continuationSize = int32_t(std::min<uint32_t>(continuation.GetDataSize(),
                                                            std::numeric_limits<int32_t>::max()));
    }
    return uint32_t(m_continuationSize);
}

} // namespace vordane
