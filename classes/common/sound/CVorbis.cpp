/*
 * Decodes Ogg Vorbis with libvorbisfile from an in-memory copy of the file. OpenStream reads the
 * whole file into a CStream charged to the memory budget, opens the decoder over that copy through
 * custom callbacks, and checks the layout; Open and Continue then adopt the result. Read pulls
 * 16-bit PCM from ov_read and switches to the "_b" file when the decoder reports the end.
 * GetContinuationSize decodes the continuation's headers once in a scratch CVorbis and caches its
 * size.
 */
#include "classes/common/sound/CVorbis.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "classes/common/memory/CMemoryBudget.h"

namespace vordane {

struct CVorbis::CStream {
    // The copy's bytes, charged to the memory budget in force before it was made.
    CMemoryBudget::Charge charge;
    std::vector<uint8_t> copy;
    size_t cursor = 0;
    OggVorbis_File decoder;
    bool decoderOpen = false;

    ~CStream()
    {
        if (decoderOpen)
            ov_clear(&decoder);
    }

    // The decoder's only data source: the copy.
    static size_t ReadCallback(void* out, size_t size, size_t count, void* source)
    {
        CStream& stream = *static_cast<CStream*>(source);
        if (size == 0 || stream.cursor >= stream.copy.size())
            return 0;
        const size_t left = stream.copy.size() - stream.cursor;
        // Comparing count with left / size avoids forming size * count when it could overflow; for
        // example, with size 1, count 4096 and 100 bytes left, it copies 100 and returns 100.
        const size_t bytes = count > left / size ? left : size * count;
        std::memcpy(out, stream.copy.data() + stream.cursor, bytes);
        stream.cursor += bytes;
        return bytes / size;
    }
    static int SeekCallback(void* source, ogg_int64_t offset, int origin)
    {
        CStream& stream = *static_cast<CStream*>(source);
        const int64_t size = int64_t(stream.copy.size());
        int64_t base;
        switch (origin) {
        case SEEK_SET: base = 0; break;
        case SEEK_CUR: base = int64_t(stream.cursor); break;
        case SEEK_END: base = size; break;
        default: return -1;
        }
        // A target past the end is kept (reads there give nothing); before the start is refused.
        if (offset < -base || offset > std::numeric_limits<int64_t>::max() - base)
            return -1;
        stream.cursor = size_t(base + offset);
        return 0;
    }
    static int CloseCallback(void*) { return 0; }
    static long TellCallback(void* source)
    {
        return long(static_cast<CStream*>(source)->cursor);
    }

    // TRUE ON FAILURE.
    bool OpenDecoder()
    {
        // A reopen clears the old decoder first, because ov_open_callbacks needs a fresh
        // OggVorbis_File; the cursor returns to 0 so decoding restarts at the copy's first byte.
        if (decoderOpen) {
            ov_clear(&decoder);
            decoderOpen = false;
        }
        cursor = 0;
        const ov_callbacks callbacks = {ReadCallback, SeekCallback, CloseCallback, TellCallback};
        // On success the decoder keeps this as its source pointer, so the CStream must stay at its
        // address while decoderOpen is set.
        if (ov_open_callbacks(this, &decoder, nullptr, 0, callbacks) < 0)
            return true;
        decoderOpen = true;
        return false;
    }
};

CVorbis::CVorbis() : m_samplesPerSec(0), m_channels(0), m_dataSize(0), m_continuationSize(-1) {}

CVorbis::~CVorbis() = default;

bool CVorbis::OpenStream(CFile& file, std::unique_ptr<CStream>& stream, Info& info)
{
    const int32_t size = file.GetSize();
    // An empty file, or one whose size is unknown, fails before anything is allocated.
    if (size <= 0)
        return true;
    std::unique_ptr<CStream> made(new (std::nothrow) CStream());
    // The budget is charged before the copy is allocated, and a refused charge fails the open.
    if (!made || CMemoryBudget::ChargeInForce(uint64_t(size), made->charge))
        return true;
    try {
        made->copy.resize(size_t(size));
    } catch (const std::bad_alloc&) {
        return true;
    }
    // The copy shrinks to the bytes actually read, so a short read gives a shorter copy instead of
    // trailing zeros.
    made->copy.resize(file.Read(made->copy.data(), uint32_t(size)));
    if (made->OpenDecoder())
        return true;

    OggVorbis_File& decoder = made->decoder;
    // With -1, ov_info describes the link the decoder stands on, which is the first one right
    // after opening.
    const vorbis_info* first = ov_info(&decoder, -1);
    if (!first || first->rate <= 0 || first->rate > std::numeric_limits<int32_t>::max() ||
        first->channels < 1 || first->channels > 2)
        return true;
    // Every part of a chain must deliver the layout the player was opened with.
    const long links = ov_streams(&decoder);
    for (long link = 0; link < links; ++link) {
        const vorbis_info* part = ov_info(&decoder, int(link));
        if (!part || part->rate != first->rate || part->channels != first->channels)
            return true;
    }
    const ogg_int64_t frames = ov_pcm_total(&decoder, -1);
    // frames * channels * 2 must fit in int32_t; for stereo the limit is 2147483647 / 4 =
    // 536870911 frames.
    if (frames < 0 || frames > std::numeric_limits<int32_t>::max() / (2 * first->channels))
        return true;

    info.samplesPerSec = int32_t(first->rate);
    info.channels = uint16_t(first->channels);
    // Bytes of 16-bit PCM; for example, 44100 stereo frames give 44100 * 2 * 2 = 176400.
    info.dataSize = uint32_t(frames * first->channels * 2);
    stream = std::move(made);
    return false;
}

bool CVorbis::Open(std::shared_ptr<CFile> file)
{
    // The old stream and file are dropped first, so a failed Open leaves nothing open and Read
    // returns -1.
    m_stream.reset();
    m_file.reset();
    m_continuationSize = -1;
    Info info;
    if (!file || OpenStream(*file, m_stream, info))
        return true;
    m_file = std::move(file);
    m_samplesPerSec = info.samplesPerSec;
    m_channels = info.channels;
    m_dataSize = info.dataSize;
    return false;
}

bool CVorbis::Continue()
{
    const std::string name = GetContinuationName(m_file->GetName());
    if (name.empty())
        return false;
    std::shared_ptr<CFile> next(m_file->Clone(false));
    std::unique_ptr<CStream> stream;
    Info info;
    // The loop file is charged as the intro was, whenever the player comes to it.
    const CMemoryBudget::CRemaking remaking(m_stream ? m_stream->charge : CMemoryBudget::Charge());
    if (!next || next->Open(name.c_str()) || OpenStream(*next, stream, info) || info.samplesPerSec != m_samplesPerSec ||
        info.channels != m_channels)
        return false;
    // The intro's stream is released only here, once the next one has opened.
    m_file = std::move(next);
    m_stream = std::move(stream);
    m_samplesPerSec = info.samplesPerSec;
    m_channels = info.channels;
    m_dataSize = info.dataSize;
    return true;
}

int32_t CVorbis::Read(void* buffer, uint32_t bytes)
{
    if (!m_stream)
        return -1;
    if (!buffer)
        return 0;
    // The clamp keeps total within int32_t for the return value.
    bytes = std::min<uint32_t>(bytes, std::numeric_limits<int32_t>::max());
    char* out = static_cast<char*>(buffer);
    uint32_t total = 0;
    // Holes in the data are skipped; a run of them this long means the stream is beyond use.
    constexpr int kMaxHoles = 64;
    int holes = 0;
    while (total < bytes) {
        int bitstream = 0;
        // The arguments request little-endian (0), 2-byte words (2) and signed samples (1). One
        // call may deliver less than asked, hence the loop.
        const long result = ov_read(&m_stream->decoder, out + total, int(bytes - total), 0, 2, 1, &bitstream);
        if (result > 0) {
            total += uint32_t(result);
            holes = 0;
        } else if (result == 0) {
            if (!Continue())
                break;
        } else if (result != OV_HOLE || ++holes > kMaxHoles) {
            break;
        }
    }
    return int32_t(total);
}

void CVorbis::Rewind()
{
    if (!m_stream)
        return;
    // ov_pcm_seek returns 0 on success.
    if (ov_pcm_seek(&m_stream->decoder, 0) == 0)
        return;
    // The decoder could not seek: start it again over the same copy.
    if (m_stream->OpenDecoder())
        m_stream.reset();
}

uint32_t CVorbis::GetContinuationSize()
{
    // -1 means not computed yet. Setting 0 first caches a failed probe as no continuation, so it
    // is not retried.
    if (m_continuationSize < 0) {
        m_continuationSize = 0;
        const std::string name = m_file ? GetContinuationName(m_file->GetName()) : std::string();
        std::shared_ptr<CFile> next(name.empty() ? nullptr : m_file->Clone(false));
        // Opening the scratch CVorbis reads the whole "_b" file into memory under the budget, and
        // that copy is freed when the scratch object goes out of scope.
        CVorbis continuation;
        if (next && !next->Open(name.c_str()) && !continuation.Open(next) &&
            continuation.m_samplesPerSec == m_samplesPerSec && continuation.m_channels == m_channels)
            m_continuationSize = int32_t(continuation.GetDataSize());
    }
    return uint32_t(m_continuationSize);
}

} // namespace vordane
