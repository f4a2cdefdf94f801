#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "classes/common/graphics/IGraphicsRenderer.h"
#include "classes/common/graphics/ILayer.h"
#include "classes/common/graphics/ILayerFactory.h"
#include "classes/common/graphics/ISurface.h"
#include "classes/common/graphics/ISurfaceFactory.h"
#include "platform/window/WindowTypes.h"

namespace vordane {

class CWindow;

namespace platform {
class MediaGraph;
} // namespace platform

// Plays one video file over the whole game window, fitted to the frame with its aspect ratio
// kept, until it ends or is closed. The stage owns one: while it plays, the stage's update gives
// it its frame of playback and the stage's render draws nothing but its picture, one image layer
// in the fitted rectangle, with black bars beside it. The end reaches the main thread as the
// notification message, posted to the game window; without a window the frame's update takes it.
class CVideo {
public:
    // Where the picture goes, in pixels of the frame.
    struct SPlacement {
        int32_t left = 0;
        int32_t top = 0;
        int32_t width = 0;
        int32_t height = 0;
    };

    // The message the playing file posts to the game window when it has something to report.
    static constexpr uint32_t kNotifyMessage = platform::WM_USER + 1;

    // The rectangle of a picture of the aspect ratio (width / height) in a frame of width x
    // height: as wide as the frame, centred between bars above and below, when the picture is
    // relatively wider (compared in double precision); else as high, between bars left and right.
    // Sizes are truncated.
    static SPlacement Fit(float aspectRatio, int32_t width, int32_t height);

    // The game window (it receives the notices; may be null) and what the stage draws with: the
    // renderer, whose size is the frame's, and the factories of its layers and surfaces.
    CVideo(CWindow* window, std::shared_ptr<IGraphicsRenderer> renderer,
           std::shared_ptr<ILayerFactory> layerFactory, std::shared_ptr<ISurfaceFactory> surfaceFactory);
    virtual ~CVideo();
    CVideo(const CVideo&) = delete;
    CVideo& operator=(const CVideo&) = delete;

    // Opens the file (a plain path in the game's charset, never from a pack) and starts it.
    // TRUE ON FAILURE: a missing file, a format we do not read, no stream that decodes; nothing
    // is open then.
    virtual bool Open(const std::string& path);
    // Stops and forgets the video; nothing when none is open.
    virtual void Close();
    // A video is open: it has not ended, failed or been closed.
    virtual bool IsPlaying() const;
    // Places the picture in the frame at its current size; the stage calls it after a resize.
    virtual void FitToWindow();
    // The game window's messages: true (not handled) for every message but the notice, which
    // takes every event the file has queued; its end or a failure closes the video.
    virtual bool OnMessage(platform::HWND hwnd, uint32_t message, platform::WPARAM wParam, platform::LPARAM lParam,
                           platform::LRESULT* result);
    // The frame's playback: sound refilled, pictures decoded up to the clock.
    virtual void Update();
    // Draws the picture due into its place; a new picture is converted once, straight into the
    // layer's surface. Between the renderer's RenderStart and RenderEnd.
    virtual void Draw();
    // Whether a Draw now would change what the window shows: nothing was drawn since Open, or a
    // picture that was not drawn yet is due.
    virtual bool HasNewPicture() const;

    float GetAspectRatio() const { return m_aspectRatio; }
    const SPlacement& GetPlacement() const { return m_placement; }

private:
    void TakeEvents();
    bool ConvertPicture(ISurface& surface);

    CWindow* m_window;
    std::shared_ptr<platform::MediaGraph> m_graph;
    float m_aspectRatio;
    std::shared_ptr<IGraphicsRenderer> m_renderer;
    std::shared_ptr<ILayerFactory> m_layerFactory;
    std::shared_ptr<ISurfaceFactory> m_surfaceFactory;
    // Notices go to the window; without one the update takes the events itself.
    bool m_notifying;
    SPlacement m_placement;
    std::shared_ptr<ILayer> m_layer;
    std::shared_ptr<ISurface> m_surface;
    // The picture number the surface holds; 0 for none.
    uint32_t m_shownPicture;
    // Draw ran since Open.
    bool m_drawn;
    // For a surface whose rows are not one pitch apart.
    std::vector<uint8_t> m_scratch;
};

} // namespace vordane
