/*
 * Builds a test video with FFmpeg. Write opens the muxer for the spec's container, then adds a
 * picture stream through AddVideo when there are pictures and a PCM stream through AddSound when
 * soundSeconds is above 0. It then sends pictures and tenth-second sound chunks through Encode in
 * time order, drains both encoders and writes the trailer. All handles live in one SWriter, whose
 * destructor frees whatever was made, so any step may return early. Internal steps return true on
 * failure after Fail has stored the reason, which WriteVideo hands out.
 */
#include "tests/video_fixtures/VideoWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <memory>

namespace vordane::test {

namespace {

// Everything one file needs, freed whatever happens.
struct SWriter {
    // The FFmpeg free calls used here accept null handles, so this runs after a failure at any
    // step, whatever was allocated by then.
    ~SWriter()
    {
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        av_frame_free(&picture);
        av_frame_free(&sound);
        av_packet_free(&packet);
        sws_freeContext(scaler);
        // pb is set only once avio_open succeeded, and avformat_free_context does not close it, so
        // it is closed here first.
        if (output) {
            if (output->pb)
                avio_closep(&output->pb);
            avformat_free_context(output);
        }
    }

    AVFormatContext* output = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    AVFrame* picture = nullptr;
    AVFrame* sound = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* scaler = nullptr;
    std::string error;
};

// Always returns true, so that callers can end with return Fail(...) under the true-on-failure
// rule. A negative code appends FFmpeg's text for it; the default 0 adds nothing.
bool Fail(SWriter& writer, const std::string& what, int code = 0)
{
    writer.error = what;
    if (code < 0) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(code, text, sizeof text);
        writer.error += std::string(": ") + text;
    }
    return true;
}

// Sends a frame (null: the end) and writes every packet that comes out.
bool Encode(SWriter& writer, AVCodecContext* codec, AVStream* stream, AVFrame* frame)
{
    int result = avcodec_send_frame(codec, frame);
    if (result < 0)
        return Fail(writer, "encoding", result);
    // One frame can yield zero or more packets. EAGAIN means the encoder wants more input and EOF
    // means a flush has drained it; both count as success.
    for (;;) {
        result = avcodec_receive_packet(codec, writer.packet);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return false;
        if (result < 0)
            return Fail(writer, "encoding", result);
        // The muxer may change a stream's time base in avformat_write_header, so each packet is
        // rescaled from the encoder's time base to the stream's.
        av_packet_rescale_ts(writer.packet, codec->time_base, stream->time_base);
        writer.packet->stream_index = stream->index;
        result = av_interleaved_write_frame(writer.output, writer.packet);
        if (result < 0)
            return Fail(writer, "writing", result);
    }
}

// RGB24 pixels of picture i: its solid colour, or bars and a checker that move a few pixels a
// picture so that every picture differs from the one before.
std::vector<uint8_t> PictureRgb(const SVideoSpec& spec, int index)
{
    std::vector<uint8_t> rgb(size_t(spec.width) * size_t(spec.height) * 3);
    for (int y = 0; y < spec.height; ++y) {
        for (int x = 0; x < spec.width; ++x) {
            uint8_t* p = &rgb[(size_t(y) * size_t(spec.width) + size_t(x)) * 3];
            if (!spec.colours.empty()) {
                // With colours, index must lie below colours.size(); Write keeps to this by making
                // exactly that many pictures.
                const uint32_t colour = spec.colours[size_t(index)];
                p[0] = uint8_t(colour >> 16);
                p[1] = uint8_t(colour >> 8);
                p[2] = uint8_t(colour);
                continue;
            }
            // The pattern moves 4 pixels right per picture, and the 16-pixel checker moves one row
            // down. Red wraps through & 0xFF: at width 160, shifted 170 gives 270, stored as 14.
            // max(…, 1) avoids dividing by zero.
            const int shifted = x + 4 * index;
            const bool checker = (((shifted / 16) + (y + index) / 16) & 1) != 0;
            p[0] = uint8_t((shifted * 255 / std::max(spec.width, 1)) & 0xFF);
            p[1] = uint8_t((y * 255) / std::max(spec.height, 1));
            p[2] = checker ? 220 : 40;
        }
    }
    return rgb;
}

bool AddVideo(SWriter& writer, const SVideoSpec& spec)
{
    const bool jpeg = spec.videoCodec == "mjpeg";
    const AVCodec* codec = avcodec_find_encoder_by_name(spec.videoCodec.c_str());
    if (!codec)
        return Fail(writer, "no encoder " + spec.videoCodec);
    writer.videoStream = avformat_new_stream(writer.output, nullptr);
    writer.video = avcodec_alloc_context3(codec);
    if (!writer.videoStream || !writer.video)
        return Fail(writer, "out of memory");
    AVCodecContext* c = writer.video;
    c->width = spec.width;
    c->height = spec.height;
    // MJPEG takes full-range YUV; MPEG-4 part 2 takes studio range.
    c->pix_fmt = jpeg ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUV420P;
    c->color_range = jpeg ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    c->time_base = AVRational{1, spec.framesPerSecond};
    c->framerate = AVRational{spec.framesPerSecond, 1};
    // SilentVideo's 4 : 3 pixels turn 120 x 90 stored into 160 x 90 shown, that is 16 : 9.
    c->sample_aspect_ratio = AVRational{spec.pixelAspectX, spec.pixelAspectY};
    c->gop_size = 12;
    // Without B-frames, packets come out in the order the pictures were sent.
    c->max_b_frames = 0;
    // A fixed, fine quantiser: flat colours come back within a few steps.
    c->flags |= AV_CODEC_FLAG_QSCALE;
    // With AV_CODEC_FLAG_QSCALE, this fixes the quantiser at 2 for every picture.
    c->global_quality = FF_QP2LAMBDA * 2;
    // Containers that keep codec headers apart from the packets need this set before
    // avcodec_open2.
    if (writer.output->oformat->flags & AVFMT_GLOBALHEADER)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int result = avcodec_open2(c, codec, nullptr);
    if (result < 0)
        return Fail(writer, "opening " + spec.videoCodec, result);
    writer.videoStream->time_base = c->time_base;
    writer.videoStream->sample_aspect_ratio = c->sample_aspect_ratio;
    result = avcodec_parameters_from_context(writer.videoStream->codecpar, c);
    if (result < 0)
        return Fail(writer, "stream parameters", result);

    // One frame is reused for every picture; WritePicture makes it writable each time, because the
    // encoder may still hold the previous buffer.
    writer.picture = av_frame_alloc();
    if (!writer.picture)
        return Fail(writer, "out of memory");
    writer.picture->format = c->pix_fmt;
    writer.picture->width = c->width;
    writer.picture->height = c->height;
    result = av_frame_get_buffer(writer.picture, 0);
    if (result < 0)
        return Fail(writer, "picture buffer", result);
    // swscale calls the full-range "J" formats deprecated and says so on every build; the plain
    // format of the same layout with full range asked for is the same conversion.
    writer.scaler = sws_getContext(spec.width, spec.height, AV_PIX_FMT_RGB24, spec.width, spec.height,
                                   jpeg ? AV_PIX_FMT_YUV420P : c->pix_fmt, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!writer.scaler)
        return Fail(writer, "colour conversion");
    // The scaler targets plain YUV420P here, so the destination range is switched to full (the 1)
    // while the other details read back stay as they were.
    if (jpeg) {
        int* inverse = nullptr;
        int* table = nullptr;
        int sourceRange = 0;
        int destinationRange = 0;
        int brightness = 0;
        int contrast = 0;
        int saturation = 0;
        if (sws_getColorspaceDetails(writer.scaler, &inverse, &sourceRange, &table, &destinationRange, &brightness,
                                     &contrast, &saturation) < 0 ||
            sws_setColorspaceDetails(writer.scaler, inverse, sourceRange, table, 1, brightness, contrast,
                                     saturation) < 0)
            return Fail(writer, "colour range");
    }
    return false;
}

bool AddSound(SWriter& writer, const SVideoSpec& spec)
{
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
    if (!codec)
        return Fail(writer, "no PCM encoder");
    writer.audioStream = avformat_new_stream(writer.output, nullptr);
    writer.audio = avcodec_alloc_context3(codec);
    if (!writer.audioStream || !writer.audio)
        return Fail(writer, "out of memory");
    AVCodecContext* c = writer.audio;
    c->sample_fmt = AV_SAMPLE_FMT_S16;
    c->sample_rate = spec.sampleRate;
    // The default layout for the count: 1 gives mono, 2 gives stereo.
    av_channel_layout_default(&c->ch_layout, spec.channels);
    c->time_base = AVRational{1, spec.sampleRate};
    int result = avcodec_open2(c, codec, nullptr);
    if (result < 0)
        return Fail(writer, "opening the PCM encoder", result);
    writer.audioStream->time_base = c->time_base;
    result = avcodec_parameters_from_context(writer.audioStream->codecpar, c);
    if (result < 0)
        return Fail(writer, "stream parameters", result);
    // Only the frame shell is made here; WriteSoundChunk gives it a buffer sized to each chunk.
    writer.sound = av_frame_alloc();
    if (!writer.sound)
        return Fail(writer, "out of memory");
    return false;
}

bool WritePicture(SWriter& writer, const SVideoSpec& spec, int index)
{
    const std::vector<uint8_t> rgb = PictureRgb(spec, index);
    int result = av_frame_make_writable(writer.picture);
    if (result < 0)
        return Fail(writer, "picture buffer", result);
    const uint8_t* source[1] = {rgb.data()};
    // The RGB rows are packed tightly, three bytes a pixel.
    const int strides[1] = {spec.width * 3};
    sws_scale(writer.scaler, source, strides, 0, spec.height, writer.picture->data, writer.picture->linesize);
    // The time base is 1/fps, so at 10 a second picture 3 sits at 0.3 s.
    writer.picture->pts = index;
    return Encode(writer, writer.video, writer.videoStream, writer.picture);
}

bool WriteSoundChunk(SWriter& writer, const SVideoSpec& spec, const std::vector<int16_t>& samples, int64_t first,
                     int count)
{
    AVFrame* frame = writer.sound;
    // Unref drops the previous chunk's buffer and resets the fields, so format, rate and layout
    // are set again; the last chunk may be shorter.
    av_frame_unref(frame);
    frame->format = AV_SAMPLE_FMT_S16;
    frame->sample_rate = spec.sampleRate;
    av_channel_layout_default(&frame->ch_layout, spec.channels);
    frame->nb_samples = count;
    int result = av_frame_get_buffer(frame, 0);
    if (result < 0)
        return Fail(writer, "sound buffer", result);
    // Samples are interleaved, so frames first to first+count span first*channels to
    // (first+count)*channels.
    std::copy(samples.begin() + first * spec.channels, samples.begin() + (first + count) * spec.channels,
              reinterpret_cast<int16_t*>(frame->data[0]));
    // The time base is 1/sampleRate, so pts counts frames.
    frame->pts = first;
    return Encode(writer, writer.audio, writer.audioStream, frame);
}

bool Write(SWriter& writer, const std::string& path, const SVideoSpec& spec)
{
    int result = avformat_alloc_output_context2(&writer.output, nullptr, spec.container.c_str(), path.c_str());
    if (result < 0 || !writer.output)
        return Fail(writer, "no muxer " + spec.container, result);
    // Pictures come from colours, else from movingFrames; 0 leaves out the picture stream.
    const int pictures = spec.colours.empty() ? spec.movingFrames : int(spec.colours.size());
    if (pictures > 0 && AddVideo(writer, spec))
        return true;
    if (spec.soundSeconds > 0.0 && AddSound(writer, spec))
        return true;
    writer.packet = av_packet_alloc();
    if (!writer.packet)
        return Fail(writer, "out of memory");
    result = avio_open(&writer.output->pb, path.c_str(), AVIO_FLAG_WRITE);
    if (result < 0)
        return Fail(writer, "creating " + path, result);
    result = avformat_write_header(writer.output, nullptr);
    if (result < 0)
        return Fail(writer, "writing the header", result);

    // Pictures and tenths of a second of sound in the order of their times.
    const std::vector<int16_t> samples = ToneSamples(spec);
    const int64_t totalFrames = int64_t(samples.size()) / spec.channels;
    // A tenth of a second: 800 frames at 8000 Hz. max keeps rates below 10 from making empty
    // chunks.
    const int chunk = std::max(spec.sampleRate / 10, 1);
    int picture = 0;
    int64_t soundAt = 0;
    while (picture < pictures || soundAt < totalFrames) {
        // 1e30 marks a stream that has run out, so the other always wins. Ties go to the picture:
        // colours.avi writes picture 0, sound 0 to 800, picture 1 at 0.1 s, and so on.
        const double pictureTime = picture < pictures ? double(picture) / spec.framesPerSecond : 1e30;
        const double soundTime = soundAt < totalFrames ? double(soundAt) / spec.sampleRate : 1e30;
        if (pictureTime <= soundTime) {
            if (WritePicture(writer, spec, picture++))
                return true;
        } else {
            // Only the last chunk may be cut short, to the frames left.
            const int count = int(std::min<int64_t>(chunk, totalFrames - soundAt));
            if (WriteSoundChunk(writer, spec, samples, soundAt, count))
                return true;
            soundAt += count;
        }
    }
    // A null frame flushes the encoder, so pictures or samples it still holds reach the file
    // before the trailer.
    if (writer.video && Encode(writer, writer.video, writer.videoStream, nullptr))
        return true;
    if (writer.audio && Encode(writer, writer.audio, writer.audioStream, nullptr))
        return true;
    result = av_write_trailer(writer.output);
    if (result < 0)
        return Fail(writer, "writing the trailer", result);
    return false;
}

} // namespace

// The frame count is rounded: 0.6 s at 8000 Hz gives 4800. Each frame's sine value is repeated for
// every channel, and 500 Hz at 8000 Hz takes 16 samples a period.
std::vector<int16_t> ToneSamples(const SVideoSpec& spec)
{
    const size_t frames = size_t(std::llround(spec.soundSeconds * spec.sampleRate));
    std::vector<int16_t> samples;
    samples.reserve(frames * size_t(spec.channels));
    for (size_t i = 0; i < frames; ++i) {
        const double value = spec.amplitude * std::sin(2.0 * M_PI * spec.toneHz * double(i) / spec.sampleRate);
        for (int c = 0; c < spec.channels; ++c)
            samples.push_back(int16_t(std::lround(value)));
    }
    return samples;
}

// The writer lives only for this call, so every handle is freed before returning. message receives
// writer.error, which only Fail sets.
bool WriteVideo(const std::string& path, const SVideoSpec& spec, std::string* message)
{
    SWriter writer;
    const bool failed = Write(writer, path, spec);
    if (message)
        *message = writer.error;
    return failed;
}

} // namespace vordane::test
