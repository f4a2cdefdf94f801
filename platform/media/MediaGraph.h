#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/media/MediaTypes.h"
#include "platform/window/WindowTypes.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;
struct SwsContext;

namespace vordane::platform {

class AudioBuffer;
class AudioDevice;
struct MediaFunctions;

// Plays one video file on the main thread, polled once per frame: FFmpeg's libraries demux and
// decode it, the sound track streams through one looping buffer of the sound device, and its
// play cursor is the clock the pictures follow (the millisecond clock when there is no sound).
// Nothing runs behind the caller's back: Update does the frame's reading, decoding and sound
// refill, and the caller fetches the picture due when it draws.
//
// Only regular files are read, through FFmpeg's "file" protocol alone and by the containers of
// kAllowedFormats: no network protocol, no playlist, no demuxer that opens further files.
class MediaGraph {
public:
    // The containers a video may come in (FFmpeg's demuxer names).
    static const char* const kAllowedFormats;

    MediaGraph();
    ~MediaGraph();
    MediaGraph(const MediaGraph&) = delete;
    MediaGraph& operator=(const MediaGraph&) = delete;

    // Opens a file: a script name in the game's charset with "\" separators, resolved like every
    // loose file (relative to the base directory, letter case forgiven), never from a pack. The
    // best picture stream and the best sound stream that decode are played; a sound stream plays
    // only when the sound device opens. One file per graph: a second call is INVALIDCALL.
    // FFmpeg's libraries are loaded here, at the first video (MediaLibrary.h); without them
    // every file is FILENOTFOUND.
    MediaResult RenderFile(const std::string& scriptName);
    // The picture's shape as shown (its pixel aspect applied): width x : height y, reduced.
    // INVALIDCALL without a picture stream.
    MediaResult GetPreferredAspectRatio(int32_t* x, int32_t* y) const;
    // Each queued event posts this message to the window (nothing with a null window).
    MediaResult SetNotifyWindow(HWND window, uint32_t message, LPARAM param);
    // The oldest queued event; MEDIAERR_NOEVENT when none is.
    MediaResult GetEvent(int32_t* code);

    // Starts the sound and the clock. A graph runs once: after Stop it stays stopped.
    MediaResult Run();
    MediaResult Stop();
    // One frame of playback: the sound buffer refilled, the clock read, the pictures it has
    // reached decoded. Queues MEDIAEVENT_COMPLETE once every stream has played to its end, or
    // MEDIAEVENT_ERRORABORT when reading or decoding fails, and then does nothing more.
    void Update();

    bool HasPicture() const;
    // Counts the pictures that became due; it changes exactly when the picture to show does.
    uint32_t GetPictureNumber() const { return m_pictureNumber; }
    // Converts the picture due into width x height pixels of four bytes, B, G, R and 255, rows
    // pitch bytes apart. INVALIDCALL before the first picture.
    MediaResult CopyPicture(uint8_t* pixels, int32_t pitch, int32_t width, int32_t height);
    // Playback time in seconds: the sound played, or the clock since Run.
    double GetClock() const;
    // Whether the sound track reaches the sound device.
    bool HasSound() const { return m_sound != nullptr; }

private:
    struct SDecoder;
    enum DECODED { DECODED_FRAME, DECODED_NONE, DECODED_END };

    void Release();
    bool OpenDecoder(int streamIndex, SDecoder& decoder);
    bool OpenSound();
    // Reads one packet into its stream's queue; false when nothing could be read now (the
    // input ended, or the queues are full).
    bool ReadPacket();
    DECODED Decode(SDecoder& decoder, AVFrame* frame);
    // Decoded sound in m_pcm until it holds frames frames or the track has ended.
    void DecodeSound(uint32_t frames);
    bool AppendSound(AVFrame* frame);
    void RefillSound();
    void WriteSound(uint64_t position, const int16_t* samples, uint32_t frames);
    void ReadSoundCursor();
    void ShowDuePictures();
    // Seconds from the start of the file's timeline; unknown for a frame without a time.
    double FrameTime(const SDecoder& decoder, const AVFrame* frame, double unknown) const;
    double FrameDuration(const AVFrame* frame) const;
    void Finish(int32_t event);

    // FFmpeg's functions, from RenderFile on.
    const MediaFunctions* m_av;
    AVFormatContext* m_format;
    std::unique_ptr<SDecoder> m_video;
    std::unique_ptr<SDecoder> m_audio;
    AVPacket* m_packet;
    bool m_inputEnded;
    bool m_failed;
    // Seconds at which the file's timeline starts.
    double m_origin;

    // The sound: 16-bit PCM at the device's rate, 1 or 2 channels, streamed through a ring.
    std::shared_ptr<AudioDevice> m_device;
    std::shared_ptr<AudioBuffer> m_sound;
    SwrContext* m_resampler;
    uint32_t m_rate;
    uint16_t m_channels;
    uint32_t m_ringFrames;
    std::vector<int16_t> m_pcm;  // decoded, not yet in the ring (interleaved)
    size_t m_pcmRead;            // samples of m_pcm already taken
    uint64_t m_written;          // frames put into the ring since Run
    uint64_t m_played;           // frames the device has played since Run
    uint32_t m_lastCursor;       // frame offset of the play cursor at the last look
    bool m_soundStarted;         // the first decoded sound has set its start
    bool m_soundEnded;           // the track is decoded to its end and all of it is in the ring
    uint64_t m_soundEnd;         // m_written when it ended
    std::vector<int16_t> m_silence;

    // The pictures: the one shown and the next one decoded.
    AVFrame* m_current;
    AVFrame* m_next;
    bool m_hasNext;
    double m_currentEnd;
    uint32_t m_pictureNumber;
    SwsContext* m_scaler;
    // What the scaler was set up for: picture size and format, target size, colour space, range.
    std::array<int32_t, 7> m_scalerKey;

    bool m_running;
    // Stopped or ended: nothing plays any more.
    bool m_finished;
    uint32_t m_startMs;
    std::deque<int32_t> m_events;
    HWND m_notifyWindow;
    uint32_t m_notifyMessage;
    LPARAM m_notifyParam;
};

} // namespace vordane::platform
