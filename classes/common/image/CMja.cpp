#include "classes/common/image/CMja.h"

#include <algorithm>
#include <cstring>

#include "platform/clock/Clock.h"

namespace vordane {

namespace {

// Little-endian; true when fewer than four bytes are left.
bool ReadU32(CFile& file, uint32_t& value)
{
    uint8_t bytes[4];
    if (file.Read(bytes, 4) != 4)
        return true;
    value = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
            uint32_t(bytes[3]) << 24;
    return false;
}

// Skips a block of data that must lie wholly inside the file. True when it does not.
bool SkipBlock(CFile& file, uint32_t size, int32_t fileSize, uint32_t* offset)
{
    const int32_t position = file.Tell();
    if (position < 0 || position > fileSize || size > uint32_t(fileSize - position))
        return true;
    if (offset)
        *offset = uint32_t(position);
    return file.Seek(int32_t(size), 1) != 0;
}

} // namespace

CMja::CAddress::CAddress() : offset(0), size(0), maskSize(0) {}

CMja::CMja() : m_flags(0), m_loop(false), m_startTime(0), m_msPerFrame(0.0f) {}

CMja::~CMja() = default;

bool CMja::Open(std::shared_ptr<ISurface> surface, std::shared_ptr<CFile> file, bool loop)
{
    m_surface = std::move(surface);
    m_file = std::move(file);
    m_loop = loop;
    m_startTime = 0;
    m_msPerFrame = 0.0f;
    m_frames.clear();
    if (!m_surface || !m_file)
        return true;

    uint8_t head[4];
    if (m_file->Read(head, 4) != 4 || std::memcmp(head, "MJA", 3) != 0)
        return true;
    m_flags = int32_t(int8_t(head[3]));
    uint32_t framesPerSecond = 0;
    if (ReadU32(*m_file, framesPerSecond))
        return true;
    const int32_t fileSize = m_file->GetSize();
    if (fileSize < 0)
        return true;

    const bool masks = (m_flags & 1) != 0;
    std::vector<CAddress> frames;
    uint32_t largest = 0;
    uint32_t largestMask = 0;
    for (;;) {
        CAddress address;
        if (ReadU32(*m_file, address.size))
            break;
        // Lengths beyond the end would make every frame read short and size the buffers by
        // what the file claims rather than what it holds.
        if (SkipBlock(*m_file, address.size, fileSize, &address.offset))
            return true;
        if (masks) {
            if (ReadU32(*m_file, address.maskSize) ||
                SkipBlock(*m_file, address.maskSize, fileSize, nullptr))
                return true;
        }
        largest = std::max(largest, address.size);
        largestMask = std::max(largestMask, address.maskSize);
        frames.push_back(address);
    }
    if (frames.empty())
        return true;

    m_frames.swap(frames);
    m_frameData.assign(largest, 0);
    m_maskData.assign(largestMask, 0);
    // No frame rate means no time between frames: the first frame stays as a still instead of
    // a movie that never ends.
    m_msPerFrame = framesPerSecond ? float(1000.0 / double(framesPerSecond)) : 0.0f;
    ShowFrame(0);
    return false;
}

void CMja::Update()
{
    if (m_msPerFrame == 0.0f || m_frames.empty())
        return;
    const uint32_t now = platform::NowMilliseconds();
    if (m_startTime == 0) {
        m_startTime = now;
        return;
    }
    const uint32_t elapsed = now - m_startTime;
    const uint32_t last = uint32_t(m_frames.size() - 1);
    const float position = float(elapsed) / m_msPerFrame;
    uint32_t index = last;
    // Compared before converting: a quotient beyond the last frame may not fit an integer.
    if (position < float(last)) {
        index = uint32_t(position);
    } else if (m_loop) {
        m_startTime = now;
    } else {
        m_msPerFrame = 0.0f;
    }
    ShowFrame(index);
}

bool CMja::IsPlaying()
{
    return m_msPerFrame != 0.0f;
}

bool CMja::ShowFrame(uint32_t index)
{
    if (index >= m_frames.size() || !m_file)
        return true;
    const CAddress& address = m_frames[index];
    if (m_file->Seek(int32_t(address.offset), 0) != 0)
        return true;
    if (address.size > 0 && m_file->Read(m_frameData.data(), address.size) != address.size)
        return true;
    if ((m_flags & 1) == 0)
        return m_decoder.DecodeMemory(m_surface, m_frameData.data(), address.size, nullptr, 0);
    if (m_file->Seek(4, 1) != 0)
        return true;
    if (address.maskSize > 0 &&
        m_file->Read(m_maskData.data(), address.maskSize) != address.maskSize)
        return true;
    return m_decoder.DecodeMemory(m_surface, m_frameData.data(), address.size,
                                  m_maskData.empty() ? nullptr : m_maskData.data(),
                                  address.maskSize);
}

} // namespace vordane
