/*
 * Plays one media file through FFmpeg functions reached by the MediaFunctions table: RenderFile
 * opens it with a decoder for the best video and audio streams, Run starts it, Update is called
 * repeatedly to advance it, and CopyPicture converts the current picture to BGRA. Packets are read
 * on demand into per-stream queues, so whichever decoder needs input pulls the container forward
 * while the other stream's packets wait. Sound is resampled to 16-bit PCM into a looping device
 * buffer whose play cursor is the clock, else a millisecond clock from Run is used. Pictures
 * become current when their time reaches the clock; the end or an error is queued as an event and
 * optionally posted to a window.
 */
#include "platform/media/MediaGraph.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/audio/AudioBuffer.h"
#include "platform/audio/AudioDevice.h"
#include "platform/clock/Clock.h"
#include "platform/media/MediaFunctions.h"
#include "platform/media/MediaLibrary.h"
#include "platform/os/GuestFiles.h"
#include "platform/os/Path.h"
#include "platform/window/Window.h"

namespace vordane::platform {

// Given to avformat_open_input as format_whitelist, so probing picks only these demuxers; a file
// in any other container fails to open and RenderFile reports MEDIAERR_UNKNOWNFORMAT.
const char* const MediaGraph::kAllowedFormats =
    "avi,matroska,webm,mov,mp4,m4a,3gp,3g2,mj2,mpeg,mpegts,mpegvideo,m4v,h264,hevc,asf,flv,ogg,ivf";

namespace {

// Compressed data read ahead for one stream while another one is wanted: enough for any sane
// interleaving, and a bound on what a damaged file can make us hold.
constexpr size_t kMaxQueuedPackets = 4096;
// Both bounds (the second is 64 MiB) are per stream: ReadPacket stops reading while either
// decoder's queue is at either one, and Decode then returns DECODED_NONE until packets are sent.
constexpr size_t kMaxQueuedBytes = 64u << 20;
// The sound ring: long enough to ride out a slow frame, short enough to start quickly.
constexpr uint32_t kRingMilliseconds = 500;
// Pictures decoded in one update at most, so that a machine too slow for the file drops pictures
// instead of stalling the frame.
constexpr int kMaxPicturesPerUpdate = 8;
// Applied to the stream's declared size, to the decoder's max_pixels and to CopyPicture's target
// size.
constexpr int kMaxPictureSide = 16384;
// A sound track that starts after the pictures is preceded by silence, up to this long.
constexpr double kMaxSoundLeadIn = 10.0;
constexpr double kDefaultFrameDuration = 1.0 / 25.0;

// stat follows symbolic links, so a link to a regular file passes; directories, FIFOs and devices
// fail.
bool IsRegularFile(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

double Seconds(AVRational rational)
{
    return rational.den != 0 ? double(rational.num) / double(rational.den) : 0.0;
}

} // namespace

// Per-stream state: the codec context, the packets read for this stream but not yet sent, and the
// end flags Decode advances. It owns its packets and context and frees them on destruction, so
// resetting m_video or m_audio releases them.
struct MediaGraph::SDecoder {
    explicit SDecoder(const MediaFunctions* functions) : av(functions) {}
    ~SDecoder()
    {
        for (AVPacket* packet : packets)
            av->av_packet_free(&packet);
        av->avcodec_free_context(&context);
        av->av_channel_layout_uninit(&inLayout);
    }

    const MediaFunctions* av;
    int stream = -1;
    AVCodecContext* context = nullptr;
    double timeBase = 0.0;
    // From the stream's frame rate, for pictures that do not state how long they last.
    double frameDuration = kDefaultFrameDuration;
    std::deque<AVPacket*> packets;
    // Sum of the queued packets' sizes, negative sizes counted as 0; lowered as Decode sends them.
    size_t queuedBytes = 0;
    // The end of the input was sent to the decoder.
    bool flushed = false;
    // Every frame has come out.
    bool ended = false;
    // What the sound resampler was made for.
    int inFormat = -1;
    int inRate = 0;
    // Copied from the first frame (or a default for its channel count) and compared with later
    // frames' layouts to decide whether the resampler is rebuilt.
    AVChannelLayout inLayout{};
};

// m_av starts null, which tells Release that no FFmpeg object exists yet.
MediaGraph::MediaGraph()
    : m_av(nullptr),
      m_format(nullptr),
      m_packet(nullptr),
      m_inputEnded(false),
      m_failed(false),
      m_origin(0.0),
      m_resampler(nullptr),
      m_rate(0),
      m_channels(0),
      m_ringFrames(0),
      m_pcmRead(0),
      m_written(0),
      m_played(0),
      m_lastCursor(0),
      m_soundStarted(false),
      m_soundEnded(false),
      m_soundEnd(0),
      m_current(nullptr),
      m_next(nullptr),
      m_hasNext(false),
      m_currentEnd(0.0),
      m_pictureNumber(0),
      m_scaler(nullptr),
      m_scalerKey(),
      m_running(false),
      m_finished(false),
      m_startMs(0),
      m_notifyWindow(nullptr),
      m_notifyMessage(0),
      m_notifyParam(0)
{
}

MediaGraph::~MediaGraph() { Release(); }

// Frees everything RenderFile made; the FFmpeg free calls null the pointers they are given, so
// m_format is null afterwards and RenderFile can be called again.
void MediaGraph::Release()
{
    // The sound goes first: the device's thread must stop reading the ring.
    m_sound.reset();
    m_device.reset();
    m_video.reset();
    m_audio.reset();
    // Nothing of FFmpeg's was made before the libraries were found.
    if (!m_av)
        return;
    m_av->av_packet_free(&m_packet);
    m_av->avformat_close_input(&m_format);
    m_av->swr_free(&m_resampler);
    m_av->sws_freeContext(m_scaler);
    m_scaler = nullptr;
    // Cleared so that a later scaler gets its colour details set again in CopyPicture.
    m_scalerKey = {};
    m_av->av_frame_free(&m_current);
    m_av->av_frame_free(&m_next);
}

MediaResult MediaGraph::RenderFile(const std::string& scriptName)
{
    // One file per graph: once a file is open the call is refused.
    if (m_format)
        return MEDIAERR_INVALIDCALL;
    // Resolved like every loose file: game charset to UTF-8, "\" to "/", under the game folder.
    const std::string path = ResolveExistingPath(scriptName);
    // Directories and special files are refused before FFmpeg sees them (a FIFO would block), and a
    // file a guest made is none of the game's videos.
    if (scriptName.empty() || !IsRegularFile(path) || IsGuestFile(path))
        return MEDIAERR_FILENOTFOUND;
    // Without the libraries no file can be read: the video is missing as far as a game can tell.
    m_av = OpenMediaLibraries();
    if (!m_av)
        return MEDIAERR_FILENOTFOUND;

    m_packet = m_av->av_packet_alloc();
    m_current = m_av->av_frame_alloc();
    m_next = m_av->av_frame_alloc();
    if (!m_packet || !m_current || !m_next) {
        Release();
        return MEDIAERR_OUTOFMEMORY;
    }

    // "file:" in front makes every name a file name ("http://...", "concat:a|b" included), and
    // the whitelists hold for whatever the demuxer itself would open.
    const std::string url = "file:" + path;
    AVDictionary* options = nullptr;
    m_av->av_dict_set(&options, "protocol_whitelist", "file", 0);
    m_av->av_dict_set(&options, "format_whitelist", kAllowedFormats, 0);
    int result = m_av->avformat_open_input(&m_format, url.c_str(), nullptr, &options);
    // Freed whatever the result; avformat_open_input leaves in it any options it did not use.
    m_av->av_dict_free(&options);
    if (result < 0) {
        Release();
        // Only a missing file maps to MEDIAERR_FILENOTFOUND; every other open error is
        // MEDIAERR_UNKNOWNFORMAT. On failure avformat_open_input has already freed and nulled
        // m_format.
        return result == AVERROR(ENOENT) ? MEDIAERR_FILENOTFOUND : MEDIAERR_UNKNOWNFORMAT;
    }
    if (m_av->avformat_find_stream_info(m_format, nullptr) < 0) {
        Release();
        return MEDIAERR_UNKNOWNFORMAT;
    }
    // The container start time, in AV_TIME_BASE microseconds, becomes m_origin and is subtracted
    // from every frame time: a start_time of 1400000 puts the first frames near 0 s instead of 1.4
    // s.
    if (m_format->start_time != AV_NOPTS_VALUE)
        m_origin = double(m_format->start_time) / AV_TIME_BASE;

    const int video = m_av->av_find_best_stream(m_format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (video >= 0) {
        m_video = std::make_unique<SDecoder>(m_av);
        // OpenDecoder returns true on failure; an undecodable video stream is dropped and the file
        // may still play as sound only.
        if (OpenDecoder(video, *m_video))
            m_video.reset();
    }
    // The video index is passed as the related stream so FFmpeg prefers an audio stream tied to
    // it; with no video it is negative and no relation is asked.
    const int audio = m_av->av_find_best_stream(m_format, AVMEDIA_TYPE_AUDIO, -1, video, nullptr, 0);
    if (audio >= 0) {
        m_audio = std::make_unique<SDecoder>(m_av);
        // Dropped if the decoder cannot open or no sound device and buffer can be made; pictures
        // then follow the millisecond clock.
        if (OpenDecoder(audio, *m_audio) || OpenSound())
            m_audio.reset();
    }
    if (!m_video && !m_audio) {
        Release();
        return MEDIAERR_NOSTREAM;
    }
    return MEDIA_OK;
}

bool MediaGraph::OpenDecoder(int streamIndex, SDecoder& decoder)
{
    AVStream* stream = m_format->streams[streamIndex];
    const AVCodecParameters* parameters = stream->codecpar;
    // Refused before a decoder exists: a video stream with no size or a side above 16384.
    if (parameters->codec_type == AVMEDIA_TYPE_VIDEO &&
        (parameters->width <= 0 || parameters->height <= 0 || parameters->width > kMaxPictureSide ||
         parameters->height > kMaxPictureSide))
        return true;
    const AVCodec* codec = m_av->avcodec_find_decoder(parameters->codec_id);
    if (!codec)
        return true;
    decoder.context = m_av->avcodec_alloc_context3(codec);
    if (!decoder.context || m_av->avcodec_parameters_to_context(decoder.context, parameters) < 0)
        return true;
    // Lets the decoder read packet timestamps in the stream's time base.
    decoder.context->pkt_timebase = stream->time_base;
    decoder.context->max_pixels = int64_t(kMaxPictureSide) * kMaxPictureSide;
    // The decoder's own threads, as many as the machine has.
    decoder.context->thread_count = 0;
    if (m_av->avcodec_open2(decoder.context, codec, nullptr) < 0)
        return true;
    decoder.stream = streamIndex;
    decoder.timeBase = Seconds(stream->time_base);
    if (parameters->codec_type == AVMEDIA_TYPE_VIDEO) {
        // The frame duration becomes the inverse of the guessed rate: 30000/1001 gives about
        // 0.0334 s; an unknown rate keeps 0.04 s.
        const AVRational rate = m_av->av_guess_frame_rate(m_format, stream, nullptr);
        if (rate.num > 0 && rate.den > 0)
            decoder.frameDuration = Seconds(av_inv_q(rate));
    }
    return false;
}

// Returns true on failure. Opens the device, takes its rate and creates a looping ring of 500 ms
// of 16-bit frames, 22050 frames at 44100 Hz. Mono stays mono; any other channel count is
// resampled to two channels.
bool MediaGraph::OpenSound()
{
    if (AudioFailed(OpenAudioDevice(m_device))) {
        m_device.reset();
        return true;
    }
    m_rate = m_device->GetRate();
    m_channels = m_audio->context->ch_layout.nb_channels == 1 ? 1 : 2;
    // At least one frame, so the modulo operations on m_ringFrames never divide by zero.
    m_ringFrames = std::max<uint32_t>(1, uint32_t(uint64_t(m_rate) * kRingMilliseconds / 1000));
    AudioFormat format;
    format.samplesPerSec = m_rate;
    format.bitsPerSample = 16;
    format.channels = m_channels;
    if (AudioFailed(m_device->CreateBuffer(format, m_ringFrames * format.BlockAlign(), m_sound))) {
        m_sound.reset();
        m_device.reset();
        return true;
    }
    // One ring's worth of zero samples, the most RefillSound writes as padding in one call.
    m_silence.assign(size_t(m_ringFrames) * m_channels, 0);
    return false;
}

MediaResult MediaGraph::GetPreferredAspectRatio(int32_t* x, int32_t* y) const
{
    if (!x || !y)
        return MEDIAERR_INVALIDPARAM;
    if (!m_video)
        return MEDIAERR_INVALIDCALL;
    AVStream* stream = m_format->streams[m_video->stream];
    // An unknown or non-positive sample aspect ratio counts as square pixels.
    AVRational pixel = m_av->av_guess_sample_aspect_ratio(m_format, stream, nullptr);
    if (pixel.num <= 0 || pixel.den <= 0)
        pixel = AVRational{1, 1};
    int num = 0;
    int den = 0;
    // Display ratio is width x pixel.num : height x pixel.den, reduced: 720 x 576 with 16:15 gives
    // 11520:8640, returned as 4:3.
    m_av->av_reduce(&num, &den, int64_t(m_video->context->width) * pixel.num,
                    int64_t(m_video->context->height) * pixel.den, INT32_MAX);
    if (num <= 0 || den <= 0)
        return MEDIAERR_INVALIDCALL;
    *x = num;
    *y = den;
    return MEDIA_OK;
}

MediaResult MediaGraph::SetNotifyWindow(HWND window, uint32_t message, LPARAM param)
{
    // A null window stops the posted message; events still go to the GetEvent queue.
    m_notifyWindow = window;
    m_notifyMessage = message;
    m_notifyParam = param;
    return MEDIA_OK;
}

MediaResult MediaGraph::GetEvent(int32_t* code)
{
    if (!code)
        return MEDIAERR_INVALIDPARAM;
    if (m_events.empty())
        return MEDIAERR_NOEVENT;
    *code = m_events.front();
    m_events.pop_front();
    return MEDIA_OK;
}

MediaResult MediaGraph::Run()
{
    // Starts once only: after Stop or the end, Run is refused.
    if (!m_format || m_running || m_finished)
        return MEDIAERR_INVALIDCALL;
    m_running = true;
    m_startMs = NowMilliseconds();
    if (m_sound) {
        // The ring is filled before Play so the device starts on decoded sound rather than
        // whatever the buffer held.
        RefillSound();
        // Without a playing buffer the pictures follow the millisecond clock instead.
        if (AudioFailed(m_sound->Play(AUDIOPLAY_LOOPING)))
            m_sound.reset();
    }
    // The first Update can already show the first picture.
    Update();
    return MEDIA_OK;
}

MediaResult MediaGraph::Stop()
{
    if (!m_format)
        return MEDIAERR_INVALIDCALL;
    m_running = false;
    // Marks the graph finished so Run and Update do nothing afterwards; unlike Finish it queues no
    // event.
    m_finished = true;
    if (m_sound)
        m_sound->Stop();
    return MEDIA_OK;
}

double MediaGraph::GetClock() const
{
    // With sound the clock is the frames the device has played over the rate: 22050 frames at
    // 44100 Hz is 0.5 s. It moves only when ReadSoundCursor runs.
    if (m_sound)
        return double(m_played) / double(m_rate);
    if (!m_running && !m_finished)
        return 0.0;
    return double(uint32_t(NowMilliseconds() - m_startMs)) / 1000.0;
}

void MediaGraph::Update()
{
    if (!m_running || m_finished)
        return;
    if (m_sound) {
        // The cursor is read first so the free space RefillSound computes reflects what has been
        // played.
        ReadSoundCursor();
        RefillSound();
    }
    // Decoding pictures may also read audio packets into their queue and set m_failed.
    ShowDuePictures();
    if (m_failed) {
        Finish(MEDIAEVENT_ERRORABORT);
        return;
    }
    // Pictures are done once the decoder has ended, no decoded picture waits, and the clock has
    // passed the end of the last one shown.
    const bool picturesDone = !m_video || (m_video->ended && !m_hasNext && GetClock() >= m_currentEnd);
    // A track without a device plays nowhere; with one it is done once the device has played it.
    const bool soundDone = !m_sound || (m_soundEnded && m_played >= m_soundEnd);
    if (picturesDone && soundDone)
        Finish(MEDIAEVENT_COMPLETE);
}

void MediaGraph::Finish(int32_t event)
{
    m_finished = true;
    m_running = false;
    if (m_sound)
        m_sound->Stop();
    m_events.push_back(event);
    // The message carries 0 and the caller's param; the event code itself is read with GetEvent.
    if (m_notifyWindow)
        PostMessage(m_notifyWindow, m_notifyMessage, 0, m_notifyParam);
}

// Moves one packet from the container into its decoder's queue. Returns false when nothing can be
// read now (input ended, failure, a full queue, EAGAIN) and true when something changed: a packet
// queued or discarded, or the end or an error recorded. Decode stops on false.
bool MediaGraph::ReadPacket()
{
    if (m_inputEnded || m_failed)
        return false;
    for (const SDecoder* decoder : {m_video.get(), m_audio.get()})
        if (decoder && (decoder->packets.size() >= kMaxQueuedPackets || decoder->queuedBytes >= kMaxQueuedBytes))
            return false;
    const int result = m_av->av_read_frame(m_format, m_packet);
    if (result == AVERROR(EAGAIN))
        return false;
    if (result < 0) {
        m_inputEnded = true;
        // Anything but the end of the file is a read error part-way.
        if (result != AVERROR_EOF)
            m_failed = true;
        return true;
    }
    SDecoder* target = nullptr;
    if (m_video && m_packet->stream_index == m_video->stream)
        target = m_video.get();
    else if (m_audio && m_packet->stream_index == m_audio->stream)
        target = m_audio.get();
    if (!target) {
        m_av->av_packet_unref(m_packet);
        return true;
    }
    AVPacket* queued = m_av->av_packet_alloc();
    if (!queued) {
        m_av->av_packet_unref(m_packet);
        m_failed = true;
        return true;
    }
    // The data moves to a fresh packet the queue owns, leaving m_packet blank for the next read.
    m_av->av_packet_move_ref(queued, m_packet);
    target->queuedBytes += size_t(std::max(queued->size, 0));
    target->packets.push_back(queued);
    return true;
}

// Runs FFmpeg's send/receive loop until a frame comes out: ask for a frame; on EAGAIN send the
// oldest queued packet, else read one more from the container, else, once input has ended, send
// the null flush packet once. Returns DECODED_FRAME with frame filled, DECODED_END when drained,
// DECODED_NONE when waiting for input or failed.
MediaGraph::DECODED MediaGraph::Decode(SDecoder& decoder, AVFrame* frame)
{
    while (!decoder.ended && !m_failed) {
        int result = m_av->avcodec_receive_frame(decoder.context, frame);
        if (result == 0)
            return DECODED_FRAME;
        if (result == AVERROR_EOF) {
            decoder.ended = true;
            break;
        }
        if (result != AVERROR(EAGAIN)) {
            m_failed = true;
            break;
        }
        if (!decoder.packets.empty()) {
            AVPacket* packet = decoder.packets.front();
            result = m_av->avcodec_send_packet(decoder.context, packet);
            // The decoder has output to give first; the packet stays queued and receive is tried
            // again.
            if (result == AVERROR(EAGAIN))
                continue;
            // Any other send result uses up the packet, and a negative one marks the graph failed.
            decoder.packets.pop_front();
            decoder.queuedBytes -= std::min(decoder.queuedBytes, size_t(std::max(packet->size, 0)));
            m_av->av_packet_free(&packet);
            if (result < 0)
                m_failed = true;
            continue;
        }
        if (!m_inputEnded) {
            if (!ReadPacket())
                return DECODED_NONE;
            continue;
        }
        if (decoder.flushed) {
            // Drained and still asking for input: nothing more will come.
            decoder.ended = true;
            break;
        }
        decoder.flushed = true;
        result = m_av->avcodec_send_packet(decoder.context, nullptr);
        // AVERROR_EOF here means the decoder was already flushed, not an error.
        if (result < 0 && result != AVERROR_EOF)
            m_failed = true;
    }
    return decoder.ended ? DECODED_END : DECODED_NONE;
}

// ---- Sound ----------------------------------------------------------------------------------

void MediaGraph::ReadSoundCursor()
{
    uint32_t cursor = 0;
    if (AudioFailed(m_sound->GetCurrentPosition(&cursor)))
        return;
    // The cursor is in bytes; two bytes per sample per channel give frames, so byte 4000 in stereo
    // is frame 1000.
    const uint32_t frame = (cursor / (2u * m_channels)) % m_ringFrames;
    // Adds the forward distance since the last read across the ring's wrap: with 22050 frames,
    // last 22000 and now 100 give 150. This holds only while the device plays less than one ring
    // between calls.
    m_played += (frame + m_ringFrames - m_lastCursor) % m_ringFrames;
    m_lastCursor = frame;
}

// m_written and m_played count frames written to and played from the ring since the start, so the
// ring is ahead by their difference and free is the rest. m_pcm holds resampled interleaved
// samples not yet written, beginning at m_pcmRead.
void MediaGraph::RefillSound()
{
    size_t available = (m_pcm.size() - m_pcmRead) / m_channels;
    if (m_played > m_written) {
        // The device overtook what was written (a stalled frame): the sound it missed is dropped
        // so that it stays with the clock.
        const uint64_t lost = std::min<uint64_t>(m_played - m_written, available);
        // If the device is 200 frames past what was written, up to 200 pending frames are skipped
        // and writing resumes at the device's position.
        m_pcmRead += size_t(lost) * m_channels;
        available -= size_t(lost);
        m_written = m_played;
    }
    uint64_t free = m_ringFrames - (m_written - m_played);
    if (!m_soundEnded && free > 0) {
        if (available < free) {
            // Decodes only when pending sound cannot fill the free space, asking for that many
            // frames.
            DecodeSound(uint32_t(free));
            available = (m_pcm.size() - m_pcmRead) / m_channels;
        }
        const uint32_t frames = uint32_t(std::min<uint64_t>(free, available));
        WriteSound(m_written, m_pcm.data() + m_pcmRead, frames);
        m_written += frames;
        m_pcmRead += size_t(frames) * m_channels;
        if (m_pcmRead == m_pcm.size()) {
            m_pcm.clear();
            m_pcmRead = 0;
        } else if (m_pcmRead > m_pcm.size() / 2) {
            m_pcm.erase(m_pcm.begin(), m_pcm.begin() + std::ptrdiff_t(m_pcmRead));
            m_pcmRead = 0;
        }
        if (m_audio->ended && m_pcm.empty()) {
            m_soundEnded = true;
            // The frame count where real sound stops; Update waits until the device has played up
            // to it.
            m_soundEnd = m_written;
        }
    }
    // Should the device get there before more is decoded, it plays silence, not old sound.
    free = m_ringFrames - (m_written - m_played);
    // The padding goes after m_written without advancing it, so the next real sound overwrites it.
    if (free > 0)
        WriteSound(m_written, m_silence.data(), uint32_t(free));
}

// Copies frames into the ring at an absolute frame position, splitting at the ring's end: with
// 22050 frames, position 22000 and 100 frames write 50 at offset 22000 and 50 at offset 0. A
// failed Lock drops the rest.
void MediaGraph::WriteSound(uint64_t position, const int16_t* samples, uint32_t frames)
{
    const uint32_t block = 2u * m_channels;
    while (frames > 0) {
        const uint32_t offset = uint32_t(position % m_ringFrames);
        const uint32_t count = std::min(frames, m_ringFrames - offset);
        void* region = nullptr;
        if (AudioFailed(m_sound->Lock(offset * block, count * block, &region)))
            return;
        std::memcpy(region, samples, size_t(count) * block);
        m_sound->Unlock(region);
        position += count;
        samples += size_t(count) * m_channels;
        frames -= count;
    }
}

// Decodes until at least frames frames are pending or decoding stops. DECODED_NONE ends the loop
// because the decoder waits for packets; DECODED_END first drains the resampler.
void MediaGraph::DecodeSound(uint32_t frames)
{
    AVFrame* frame = m_av->av_frame_alloc();
    if (!frame) {
        m_failed = true;
        return;
    }
    while ((m_pcm.size() - m_pcmRead) / m_channels < frames && !m_failed) {
        const DECODED decoded = Decode(*m_audio, frame);
        if (decoded == DECODED_FRAME) {
            if (AppendSound(frame))
                m_failed = true;
            continue;
        }
        if (decoded == DECODED_END && m_resampler) {
            // The resampler's last samples.
            const int count = m_av->swr_get_out_samples(m_resampler, 0);
            if (count > 0) {
                const size_t start = m_pcm.size();
                m_pcm.resize(start + size_t(count) * m_channels);
                uint8_t* out = reinterpret_cast<uint8_t*>(m_pcm.data() + start);
                const int got = m_av->swr_convert(m_resampler, &out, count, nullptr, 0);
                // swr_get_out_samples is an upper bound; the vector is cut back to what
                // swr_convert gave.
                m_pcm.resize(start + size_t(std::max(got, 0)) * m_channels);
            }
            // Freed once drained so the drain happens only once; m_audio->ended then lets
            // RefillSound mark the sound ended.
            m_av->swr_free(&m_resampler);
        }
        break;
    }
    m_av->av_frame_free(&frame);
}

// Resamples one decoded frame and appends it to m_pcm; returns true on failure.
bool MediaGraph::AppendSound(AVFrame* frame)
{
    if (frame->nb_samples <= 0)
        return false;
    if (!m_soundStarted) {
        m_soundStarted = true;
        // The first frame's start time becomes leading silence so sound and pictures share one
        // timeline: 0.5 s at 44100 Hz inserts 22050 zero frames. Start times at or below 0, or of
        // 10 s or more, add nothing.
        const double start = FrameTime(*m_audio, frame, 0.0);
        if (start > 0.0 && start < kMaxSoundLeadIn)
            m_pcm.insert(m_pcm.end(), size_t(start * m_rate) * m_channels, int16_t(0));
    }
    SDecoder& audio = *m_audio;
    // Rebuilt whenever a frame's sample format, rate or channel layout differs from what the
    // resampler was made for.
    if (!m_resampler || audio.inFormat != frame->format || audio.inRate != frame->sample_rate ||
        m_av->av_channel_layout_compare(&audio.inLayout, &frame->ch_layout) != 0) {
        m_av->swr_free(&m_resampler);
        m_av->av_channel_layout_uninit(&audio.inLayout);
        // A layout of unknown order or no channels is replaced by the default layout for its
        // count, at least one channel.
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || frame->ch_layout.nb_channels <= 0)
            m_av->av_channel_layout_default(&audio.inLayout, std::max(frame->ch_layout.nb_channels, 1));
        else if (m_av->av_channel_layout_copy(&audio.inLayout, &frame->ch_layout) < 0)
            return true;
        AVChannelLayout outLayout{};
        m_av->av_channel_layout_default(&outLayout, m_channels);
        // Output is interleaved signed 16-bit at the device rate with m_channels channels.
        const int made =
            m_av->swr_alloc_set_opts2(&m_resampler, &outLayout, AV_SAMPLE_FMT_S16, int(m_rate), &audio.inLayout,
                                      AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr);
        m_av->av_channel_layout_uninit(&outLayout);
        if (made < 0 || m_av->swr_init(m_resampler) < 0) {
            m_av->swr_free(&m_resampler);
            return true;
        }
        audio.inFormat = frame->format;
        audio.inRate = frame->sample_rate;
    }
    const int count = m_av->swr_get_out_samples(m_resampler, frame->nb_samples);
    if (count < 0)
        return true;
    const size_t start = m_pcm.size();
    m_pcm.resize(start + size_t(count) * m_channels);
    uint8_t* out = reinterpret_cast<uint8_t*>(m_pcm.data() + start);
    const int got = m_av->swr_convert(m_resampler, &out, count, const_cast<const uint8_t**>(frame->extended_data),
                                      frame->nb_samples);
    if (got < 0) {
        m_pcm.resize(start);
        return true;
    }
    m_pcm.resize(start + size_t(got) * m_channels);
    return false;
}

// ---- Pictures -------------------------------------------------------------------------------

double MediaGraph::FrameTime(const SDecoder& decoder, const AVFrame* frame, double unknown) const
{
    // best_effort_timestamp is preferred, then pts; with neither, the caller's unknown value is
    // returned as is. Stamp 3600 in 1/90000 with origin 0 gives 0.04 s.
    int64_t stamp = frame->best_effort_timestamp;
    if (stamp == AV_NOPTS_VALUE)
        stamp = frame->pts;
    if (stamp == AV_NOPTS_VALUE)
        return unknown;
    return double(stamp) * decoder.timeBase - m_origin;
}

double MediaGraph::FrameDuration(const AVFrame* frame) const
{
#if LIBAVUTIL_VERSION_MAJOR >= 58
    const int64_t duration = frame->duration;
#else
    const int64_t duration = frame->pkt_duration;
#endif
    // A frame stating no duration lasts the stream's frame duration.
    if (duration > 0)
        return double(duration) * m_video->timeBase;
    return m_video->frameDuration;
}

// Makes the latest due picture current. A decoded picture not yet due waits in m_next with
// m_hasNext set. When behind, each due picture replaces the one before it, at most eight per call,
// and the rest are caught up on later calls.
void MediaGraph::ShowDuePictures()
{
    if (!m_video)
        return;
    const double clock = GetClock();
    for (int i = 0; i < kMaxPicturesPerUpdate; ++i) {
        if (!m_hasNext) {
            if (Decode(*m_video, m_next) != DECODED_FRAME)
                return;
            m_hasNext = true;
        }
        // A picture without a time follows the one before it.
        const double time = FrameTime(*m_video, m_next, m_currentEnd);
        // Not yet due: it stays in m_next for the next Update.
        if (time > clock)
            return;
        // Swapped rather than copied; the old current frame becomes the next decode target.
        std::swap(m_current, m_next);
        m_hasNext = false;
        m_currentEnd = time + FrameDuration(m_current);
        // Counts shown pictures; on wrap it skips 0 so HasPicture stays true.
        if (++m_pictureNumber == 0)
            m_pictureNumber = 1;
    }
}

bool MediaGraph::HasPicture() const { return m_pictureNumber != 0; }

// Scales the current picture to width x height BGRA, four bytes per pixel, into rows pitch bytes
// apart; width x 4 cannot overflow because width is at most 16384.
MediaResult MediaGraph::CopyPicture(uint8_t* pixels, int32_t pitch, int32_t width, int32_t height)
{
    if (!pixels || width <= 0 || height <= 0 || width > kMaxPictureSide || height > kMaxPictureSide ||
        pitch < width * 4)
        return MEDIAERR_INVALIDPARAM;
    if (!HasPicture())
        return MEDIAERR_INVALIDCALL;
    const AVFrame* picture = m_current;
    if (picture->width <= 0 || picture->height <= 0 || picture->format < 0)
        return MEDIAERR_INVALIDCALL;
    SwsContext* scaler =
        m_av->sws_getCachedContext(m_scaler, picture->width, picture->height, AVPixelFormat(picture->format), width,
                                   height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    // sws_getCachedContext returns the old context when its settings still match, and otherwise
    // frees it and makes a new one, so m_scaler is reassigned each call.
    m_scaler = scaler;
    if (!scaler)
        return MEDIAERR_OUTOFMEMORY;
    // The colour matrix and range the file states (BT.601 and studio range unless it says
    // other), set again whenever the context may be a new one.
    const int32_t space = picture->colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_DEFAULT;
    const int32_t range = picture->color_range == AVCOL_RANGE_JPEG ? 1 : 0;
    const std::array<int32_t, 7> key = {picture->width, picture->height, picture->format, width, height, space, range};
    // Colour details are set only when the source size, format, target size, matrix or range
    // changed, which covers every case where the context may be new.
    if (key != m_scalerKey) {
        int* inverse = nullptr;
        int* table = nullptr;
        int sourceRange = 0;
        int targetRange = 0;
        int brightness = 0;
        int contrast = 0;
        int saturation = 0;
        if (m_av->sws_getColorspaceDetails(scaler, &inverse, &sourceRange, &table, &targetRange, &brightness, &contrast,
                                           &saturation) >= 0)
            m_av->sws_setColorspaceDetails(scaler, m_av->sws_getCoefficients(space), sourceRange | range, table,
                                           targetRange, brightness, contrast, saturation);
        m_scalerKey = key;
    }
    uint8_t* planes[4] = {pixels, nullptr, nullptr, nullptr};
    const int strides[4] = {pitch, 0, 0, 0};
    // sws_scale returns the rows written; zero or less is reported as an invalid call.
    if (m_av->sws_scale(scaler, picture->data, picture->linesize, 0, picture->height, planes, strides) <= 0)
        return MEDIAERR_INVALIDCALL;
    return MEDIA_OK;
}

} // namespace vordane::platform
