/*
 * Builds test sound files in memory: sine samples, their PCM bytes, RIFF/WAVE files whose header
 * fields WaveLayout can bend, and Ogg Vorbis streams from libvorbisenc. WriteBytes then puts the
 * bytes on disk. MakeWave writes every field little-endian through Put16 and Put32, and builds the
 * body before the RIFF header so its size is known. EncodeOgg follows the encoder's order: set up
 * info, DSP state and block; put the three header packets on their own pages; feed samples in
 * chunks; signal the end; drain blocks and packets into pages; then flush and clear.
 */
#include "tests/sound/SoundWriters.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

namespace vordane::test {

namespace {

void Put16(std::vector<uint8_t>& out, uint32_t value)
{
    // Keeps the low 16 bits, low byte first.
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t value)
{
    // 0x12345678 goes out as 78 56 34 12.
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

void PutChunk(std::vector<uint8_t>& out, const char* id, uint32_t size)
{
    // The id is four bytes with no terminator. size counts the chunk's data, not these eight
    // header bytes.
    out.insert(out.end(), id, id + 4);
    Put32(out, size);
}

void PutFillerChunk(std::vector<uint8_t>& out, int32_t size)
{
    // A negative size writes nothing.
    if (size < 0)
        return;
    PutChunk(out, "LIST", uint32_t(size));
    // RIFF pads an odd chunk to even length without counting the pad in the size field. For
    // example, size 5 writes 8 header bytes and 6 filler bytes.
    out.insert(out.end(), size_t(size) + (size & 1), 0x5A);
}

void PutPage(std::vector<uint8_t>& out, const ogg_page& page)
{
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

} // namespace

std::vector<float> Sine(uint32_t rate, int channels, uint32_t frames, double frequency, double amplitude)
{
    std::vector<float> samples;
    samples.reserve(size_t(frames) * channels);
    // step is radians per frame: 300 Hz at 8000 Hz advances about 0.2356 each sample. Channel c
    // starts c quarter periods ahead.
    const double step = 2.0 * M_PI * frequency / rate;
    for (uint32_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            samples.push_back(float(amplitude * std::sin(step * i + c * M_PI / 2)));
    return samples;
}

std::vector<uint8_t> ToPcm(const std::vector<float>& samples, int bits)
{
    std::vector<uint8_t> pcm;
    for (const float sample : samples) {
        // Samples are clipped first. 8-bit output is unsigned around 128 (-1→1, 0→128, 1→255).
        // 16-bit output spans ±32767 and is written little-endian.
        const double clipped = std::clamp(double(sample), -1.0, 1.0);
        if (bits == 8) {
            pcm.push_back(uint8_t(std::lround(128 + clipped * 127)));
        } else {
            Put16(pcm, uint16_t(int16_t(std::lround(clipped * 32767))));
        }
    }
    return pcm;
}

std::vector<uint8_t> MakeWave(uint32_t rate, uint16_t bits, uint16_t channels, const std::vector<uint8_t>& pcm,
                              const WaveLayout& layout)
{
    // The body starts with WAVE and is built first; the RIFF size is then its length, WAVE tag
    // included.
    std::vector<uint8_t> body;
    body.insert(body.end(), {'W', 'A', 'V', 'E'});
    PutFillerChunk(body, layout.chunkBeforeFormat);
    const uint32_t formatSize = 16u + layout.extraFormatBytes;
    PutChunk(body, "fmt ", formatSize);
    Put16(body, layout.formatTag);
    Put16(body, channels);
    Put32(body, rate);
    // Byte rate and block align come from the format, plus the layout's offsets. For example, 8000
    // Hz 16-bit mono gives 16000 and 2.
    Put32(body, uint32_t(channels * rate * (bits / 8) + layout.averageBytesError));
    Put16(body, uint16_t(channels * (bits / 8) + layout.blockAlignError));
    Put16(body, bits);
    // An odd formatSize gets one zero pad byte after the extra bytes.
    body.insert(body.end(), size_t(layout.extraFormatBytes) + (formatSize & 1), 0);
    PutFillerChunk(body, layout.chunkBeforeData);
    // A dataSizeField of -1 uses the real PCM length.
    PutChunk(body, "data", layout.dataSizeField >= 0 ? uint32_t(layout.dataSizeField) : uint32_t(pcm.size()));
    body.insert(body.end(), pcm.begin(), pcm.end());

    std::vector<uint8_t> file;
    PutChunk(file, "RIFF", uint32_t(body.size()));
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

std::vector<uint8_t> EncodeOgg(uint32_t rate, int channels, const std::vector<float>& samples, float quality)
{
    std::vector<uint8_t> out;
    vorbis_info info;
    vorbis_info_init(&info);
    // Returns empty when the encoder cannot be set up for this rate, channel count and quality.
    if (vorbis_encode_init_vbr(&info, channels, long(rate), quality) != 0) {
        vorbis_info_clear(&info);
        return out;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 0x566F7264);  // a fixed serial keeps the bytes reproducible

    ogg_packet header, commentHeader, codeHeader;
    // The three header packets must come first. Flushing puts them on pages of their own before
    // any audio.
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codeHeader);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentHeader);
    ogg_stream_packetin(&stream, &codeHeader);
    ogg_page page;
    while (ogg_stream_flush(&stream, &page) != 0)
        PutPage(out, page);

    const size_t frames = samples.size() / size_t(channels);
    constexpr size_t kChunk = 4096;
    // Feeds at most 4096 frames at a time. Once all frames are in, a write of 0 ends the stream,
    // and the loop runs once more to drain the final blocks before breaking.
    for (size_t start = 0;;) {
        // start only grows by count, so it never passes frames and the subtraction cannot wrap.
        const size_t count = std::min(kChunk, frames - start);
        if (count == 0) {
            vorbis_analysis_wrote(&dsp, 0);  // the end of the stream
        } else {
            float** buffer = vorbis_analysis_buffer(&dsp, int(count));
            for (size_t i = 0; i < count; ++i)
                for (int c = 0; c < channels; ++c)
                    buffer[c][i] = samples[(start + i) * channels + c];
            vorbis_analysis_wrote(&dsp, int(count));
            start += count;
        }
        // Each ready block is analysed and passed through bitrate management. Every packet it
        // releases goes into the stream, and full pages are written as they form.
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0)
                    PutPage(out, page);
            }
        }
        if (count == 0)
            break;
    }
    // Writes the last, partly filled page.
    while (ogg_stream_flush(&stream, &page) != 0)
        PutPage(out, page);
    // Tears down in the reverse order of setup.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::error_code error;
    const std::filesystem::path target(path);
    if (target.has_parent_path())
        std::filesystem::create_directories(target.parent_path(), error);
    std::ofstream file(target, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // True when opening or writing the file failed.
    return !file.good();
}

} // namespace vordane::test
