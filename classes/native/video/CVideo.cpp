/*
 * Plays one video file through a platform media graph and draws its current picture as an image
 * layer placed in the renderer's frame. Open builds and runs the graph, reads its aspect ratio and
 * computes the placement with Fit; Close stops it and releases the layer's image and the surface.
 * Graph events reach TakeEvents through the window handler that the constructor registers, or from
 * Update when no window handle exists. Draw rebuilds the surface when the placement size changes
 * and converts a picture only when its number differs from the one last shown.
 */
#include "classes/native/video/CVideo.h"

#include <cmath>
#include <cstring>

#include "classes/common/geometry/CMatrix2D.h"
#include "classes/native/window/CWindow.h"
#include "platform/media/MediaGraph.h"

namespace vordane {

namespace {

// The window's handler key: by custom the object's own address.
int HandlerKey(const CVideo* video) { return int(reinterpret_cast<intptr_t>(video)); }

} // namespace

CVideo::SPlacement CVideo::Fit(float aspectRatio, int32_t width, int32_t height)
{
    SPlacement placement;
    // No picture (a sound-only file) or no frame: nothing to place.
    if (width <= 0 || height <= 0 || !std::isfinite(aspectRatio) || aspectRatio <= 0.0f) {
        // The empty rectangle sits at the frame's centre, e.g. a 640x480 frame gives left 320, top
        // 240.
        placement.left = width / 2;
        placement.top = height / 2;
        return placement;
    }
    const double aspect = double(aspectRatio);
    // Example: ratio 16/9 in 640x480 (frame ratio 1.33) takes this branch: width 640, height
    // int(640 / 1.777…) = 360, top (480 - 360) / 2 = 60.
    if (aspect >= double(width) / double(height)) {
        placement.width = width;
        placement.height = int32_t(double(width) / aspect);
        placement.top = (height - placement.height) / 2;
    } else {
        // Example: ratio 4/3 in 1920x1080 gives width int(1.333… * 1080) = 1440, left (1920 -
        // 1440) / 2 = 240.
        placement.width = int32_t(aspect * double(height));
        placement.height = height;
        placement.left = (width - placement.width) / 2;
    }
    return placement;
}

CVideo::CVideo(CWindow* window, std::shared_ptr<IGraphicsRenderer> renderer,
               std::shared_ptr<ILayerFactory> layerFactory, std::shared_ptr<ISurfaceFactory> surfaceFactory)
    : m_window(window),
      m_aspectRatio(0.0f),
      m_renderer(std::move(renderer)),
      m_layerFactory(std::move(layerFactory)),
      m_surfaceFactory(std::move(surfaceFactory)),
      m_notifying(false),
      m_shownPicture(0),
      m_drawn(false)
{
    if (m_layerFactory)
        m_layer = m_layerFactory->Create();
    if (m_window) {
        // The handler captures this; the destructor removes it under the same key.
        m_window->AddHandler(HandlerKey(this), [this](platform::HWND hwnd, uint32_t message, platform::WPARAM wParam,
                                                      platform::LPARAM lParam, platform::LRESULT* result) {
            return OnMessage(hwnd, message, wParam, lParam, result);
        });
    }
}

CVideo::~CVideo()
{
    Close();
    if (m_window)
        m_window->RemoveHandler(HandlerKey(this));
}

bool CVideo::Open(const std::string& path)
{
    // Closing first means a failed Open leaves no video open.
    Close();
    auto graph = std::make_shared<platform::MediaGraph>();
    if (platform::MediaFailed(graph->RenderFile(path)))
        return true;
    int32_t x = 0;
    int32_t y = 0;
    m_aspectRatio = 0.0f;
    // If the query fails, the ratio stays 0, and Fit then places an empty rectangle.
    if (!platform::MediaFailed(graph->GetPreferredAspectRatio(&x, &y)))
        m_aspectRatio = float(double(x) / double(y));
    // m_graph must be set before FitToWindow, which does nothing without a graph.
    m_graph = graph;
    FitToWindow();
    const platform::HWND hwnd = m_window ? m_window->GetHwnd() : nullptr;
    // Without a window handle, Update polls the events instead.
    m_notifying = hwnd != nullptr;
    graph->SetNotifyWindow(hwnd, kNotifyMessage, 0);
    if (platform::MediaFailed(graph->Run())) {
        Close();
        return true;
    }
    return false;
}

void CVideo::Close()
{
    if (!m_graph)
        return;
    // Close can run inside TakeEvents' loop; resetting m_graph here ends that loop.
    m_graph->Stop();
    m_graph.reset();
    // These resets make HasNewPicture report true until the next Draw.
    m_shownPicture = 0;
    m_drawn = false;
    // The picture's memory goes with the video.
    if (m_layer)
        m_layer->SetImage(nullptr);
    m_surface.reset();
}

bool CVideo::IsPlaying() const { return m_graph != nullptr; }

void CVideo::FitToWindow()
{
    if (!m_graph)
        return;
    // The frame the stage draws into: the client area, or the software renderer's fixed frame
    // that the window shows scaled.
    const int32_t width = m_renderer ? m_renderer->GetWidth() : 0;
    const int32_t height = m_renderer ? m_renderer->GetHeight() : 0;
    m_placement = Fit(m_aspectRatio, width, height);
}

bool CVideo::OnMessage(platform::HWND, uint32_t message, platform::WPARAM, platform::LPARAM,
                       platform::LRESULT* result)
{
    if (message != kNotifyMessage)
        return true;
    TakeEvents();
    if (result)
        *result = 0;
    return false;
}

void CVideo::TakeEvents()
{
    // Every queued event in one go; the end closes the video, and with it the loop.
    while (m_graph) {
        int32_t code = 0;
        // A failed GetEvent is treated as an empty queue.
        if (platform::MediaFailed(m_graph->GetEvent(&code)))
            break;
        // A file that fails part-way ends like one that played out, so that no wait is left
        // hanging on it.
        if (code == platform::MEDIAEVENT_COMPLETE || code == platform::MEDIAEVENT_ERRORABORT)
            Close();
    }
}

void CVideo::Update()
{
    if (!m_graph)
        return;
    m_graph->Update();
    if (!m_notifying)
        TakeEvents();
}

bool CVideo::HasNewPicture() const
{
    // Until the first Draw after Open this is true even without a picture, so the stage draws at
    // least once.
    return m_graph && (!m_drawn || (m_graph->HasPicture() && m_graph->GetPictureNumber() != m_shownPicture));
}

void CVideo::Draw()
{
    if (m_graph)
        m_drawn = true;
    if (!m_graph || !m_layer || !m_surfaceFactory || !m_graph->HasPicture())
        return;
    const int32_t width = m_placement.width;
    const int32_t height = m_placement.height;
    if (width <= 0 || height <= 0)
        return;
    if (!m_surface || m_surface->GetWidth() != width || m_surface->GetHeight() != height) {
        m_surface = m_surfaceFactory->Create();
        // Init reports failure with true, and the surface is then dropped so the next Draw tries
        // again.
        if (!m_surface || m_surface->Init(width, height, ISurface::PIXEL_BITS_24, 0)) {
            m_surface.reset();
            return;
        }
        // A new surface holds no picture, so the current one is converted into it.
        m_shownPicture = 0;
    }
    const uint32_t picture = m_graph->GetPictureNumber();
    if (picture != m_shownPicture) {
        // On a failed conversion m_shownPicture keeps its old number, so the next Draw retries.
        if (ConvertPicture(*m_surface))
            return;
        m_shownPicture = picture;
        // Setting the image again is how a software layer learns that its pixels changed.
        m_layer->SetImage(m_surface);
    }
    m_layer->SetX(m_placement.left);
    m_layer->SetY(m_placement.top);
    m_layer->Draw(CMatrix2D(), 255.0f);
}

bool CVideo::ConvertPicture(ISurface& surface)
{
    const int32_t width = surface.GetWidth();
    const int32_t height = surface.GetHeight();
    surface.Lock();
    uint8_t* first = surface.GetLine(0);
    const int32_t pitch = surface.GetPitch();
    bool failed = first == nullptr;
    // The graph writes straight into the surface only when its rows are evenly pitch apart and a
    // pitch holds width * 4 bytes, e.g. pitch 2560 or more for width 640; otherwise it writes into
    // packed scratch rows that are copied one by one.
    if (!failed && pitch >= width * 4 && surface.GetLine(height - 1) == first + size_t(pitch) * size_t(height - 1)) {
        failed = platform::MediaFailed(m_graph->CopyPicture(first, pitch, width, height));
    } else if (!failed) {
        const size_t row = size_t(width) * 4;
        m_scratch.resize(row * size_t(height));
        failed = platform::MediaFailed(m_graph->CopyPicture(m_scratch.data(), int32_t(row), width, height));
        for (int32_t y = 0; !failed && y < height; ++y)
            if (uint8_t* line = surface.GetLine(y))
                std::memcpy(line, m_scratch.data() + row * size_t(y), row);
    }
    surface.Unlock();
    return failed;
}

} // namespace vordane
