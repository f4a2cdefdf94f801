#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "classes/common/file/CFileFactory.h"
#include "classes/common/geometry/CMatrix2D.h"
#include "classes/common/geometry/CRect.h"
#include "classes/common/graphics/CGraphicsRenderer.h"
#include "classes/common/graphics/IDisplayObject.h"
#include "classes/common/graphics/ILayer.h"
#include "classes/common/graphics/ILayerFactory.h"
#include "classes/common/graphics/ISurface.h"
#include "classes/common/graphics/ISurfaceFactory.h"
#include "classes/common/image/CImageLoaders.h"
#include "classes/common/layer/CSurfaceManager.h"
#include "classes/common/layer/CVordaneLayer.h"
#include "classes/common/memory/CMemoryBudget.h"
#include "classes/common/text_layer/CLinkableTextLayer.h"
#include "classes/common/tween/CTweenIdSet.h"
#include "classes/native/video/CVideo.h"
#include "platform/window/WindowTypes.h"

namespace vordane {

class CWindow;

// The engine's graphics manager, made once with the game window. It starts the renderer and
// owns everything drawn: the factories of the active renderer, the image loaders, the surface
// cache, the named layer tree, the message layers, the UI objects, the transition objects, the
// side bars and the video player. It fits the logical screen into the window, updates and draws
// each frame (only the video while one plays), and captures the screen. Its members are public: the engine works on them directly.
class CStage {
public:
    enum TRANSITION {
        TRANSITION_NONE = 0,
        TRANSITION_FADE = 1,
        TRANSITION_RULE = 2,
    };

    struct CMessageLayerInfo {
        std::shared_ptr<CLinkableTextLayer> textLayer;
        // The text layer is also a node of the layer tree (drawn by the tree, not by the stage).
        bool attached;
        // kMessageLayerBytes, charged to the memory budget in force when the layer was made.
        CMemoryBudget::Charge charge;
    };

    // What a message layer takes before any text (its text layer, font renderer and fonts), with
    // what the engine keeps of it by its name: some 9 KiB, rounded up.
    static constexpr uint64_t kMessageLayerBytes = 16 * 1024;

    // One renderer the stage may start, with the factories of the layers and surfaces it draws.
    struct SRendererEntry {
        std::shared_ptr<IGraphicsRenderer> renderer;
        std::shared_ptr<ILayerFactory> layerFactory;
        std::shared_ptr<ISurfaceFactory> surfaceFactory;
        // The stage's software flag while this renderer is the active one.
        bool software;
        // Re-fits the renderer to the window's new client size; empty for renderers whose size
        // is fixed when they start.
        std::function<void(platform::HWND)> resize;
    };
    typedef std::vector<SRendererEntry> RendererList;

    // Receives the "#" the render sends whenever it redraws the prepared page for a transition
    // (the engine traces it in its log); nothing receives it unless one is installed.
    typedef std::function<void(const char*)> DebugOutput;

    // The renderers in the order they are tried: the hardware one first unless TriesHardware-
    // Renderer says no, the software one always last.
    static RendererList MakeRenderers();
    // Whether MakeRenderers puts the hardware renderer first: not when the command line has
    // "fsr", "ini.ForceSoftwareRender" is set, or the only GL here draws on the processor, where
    // the software renderer is faster (platform::GpuSystem::IsSoftwareGlOnly). The game window
    // is made for GL only when it does.
    static bool TriesHardwareRenderer();

    explicit CStage(CWindow* window);
    // As above with the given renderers instead of MakeRenderers().
    CStage(CWindow* window, RendererList renderers);
    ~CStage();
    CStage(const CStage&) = delete;
    CStage& operator=(const CStage&) = delete;

    int GetWidth() const;
    int GetHeight() const;
    std::shared_ptr<IGraphicsRenderer> GetRenderer() const;
    void SetDebugOutput(DebugOutput output);

    // Makes the named message layer current, creating it on first use. mode > 0 puts it into
    // the layer tree, mode < 0 takes it out, 0 leaves it where it is (a new one starts outside).
    // TRUE when a new layer is past the memory budget in force (CMemoryBudget): nothing changes.
    bool ChangeMessageLayer(const std::string& name, int mode);
    // Takes the named layer and everything below it out of the edited page; when names is given
    // it receives the full dotted names of every removed node.
    void RemoveLayers(const std::string& name, std::vector<std::string>* names);

    void Update();
    // Composes and presents a frame: the layer tree, the transition, the UI objects, the message
    // layers, the side bars, and over everything the child windows of the game window (a text
    // field). A composed frame starts from black wherever no opaque layer of the shown page
    // covers the window between the side bars. When nothing was marked changed (CFrameChanges)
    // since the last composed frame, no child window changed and no transition runs, nothing is
    // composed: the window keeps showing that frame, and it is presented again only when the
    // window has lost it. While a full-screen video plays the frame is its picture alone, and the
    // first frame after it keeps its last picture.
    void Render();
    // The main loop leaves this frame undrawn: frames come faster than the display shows them,
    // and a later Render shows what this one would have. A frame whose draw moves on what the
    // update reads, or that a transition must capture the prepared page in, is rendered all the
    // same, and so is a new picture of a full-screen video; otherwise the frame is owed until
    // the next Render, and a screenshot taken before that composes it first.
    void DeferRender();
    // Something the stage does not see changed what the screen must show (a view or a picture
    // drawn outside the layer tree, a window that lost its contents): the next frame is
    // composed anew. Changes of layers, text, surfaces and the tree are seen without it.
    void MarkChanged();
    // Whether the next Render composes a new frame rather than presenting the last one again.
    bool NeedsCompose() const;
    // How many frames Render has composed since the stage was made.
    uint64_t GetComposedFrames() const;
    // Ends a transition and flips the layer tree; harmless when none runs.
    void EndTransition();
    void SetTransitionThreshold(int threshold);

    void UpdateScreenTransform();
    void OnResize();
    // Keeps a copy of the screen as it now stands, side bars included: a frame the window does
    // not show yet (a change since the last frame drawn, a new picture of the video) is drawn
    // first. The work budget in force (CWorkBudget) pays for both first; refused, nothing changes.
    void TakeScreenShot();
    // The logical screen of the last capture, without side bars, scaled to width x height as a
    // new PIXEL_BITS_24 memory surface; empty when nothing was captured or the size is unusable.
    std::shared_ptr<ISurface> CaptureScreen(int width, int height);

    // One line of the surface cache's listing: "Active(<MB>MB): a, b, " or "Cache (<MB>MB): ...",
    // the names sorted, the size the pixel bytes of those surfaces in megabytes.
    std::string ListSurfaces(bool cached) const;

    // Released in the reverse order: the factories last, so the renderer they hold outlives
    // every layer and surface made through it.
    std::shared_ptr<ILayerFactory> m_layerFactory;
    std::shared_ptr<ISurfaceFactory> m_surfaceFactory;
    std::shared_ptr<CFileFactory> m_fileFactory;
    std::shared_ptr<CImageLoaders> m_imageLoaders;
    std::shared_ptr<CSurfaceManager> m_surfaceCache;
    std::shared_ptr<CVordaneLayer> m_rootLayer;
    // Its image (logical size, PIXEL_BITS_24, a render target) receives the prepared page.
    std::shared_ptr<ILayer> m_transitionLayer;
    // PIXEL_BITS_8, or PIXEL_BITS_32 with the value in the fourth byte; empty when neither could
    // be made.
    std::shared_ptr<ISurface> m_maskSurface;
    // One PIXEL_BITS_8 value per logical pixel.
    std::shared_ptr<ISurface> m_ruleSurface;
    int32_t m_transitionMode;
    int32_t m_threshold;
    // Half the width of a rule transition's soft edge.
    int32_t m_vague;
    // The prepared page must be drawn into the transition layer at the next frame.
    bool m_recapture;
    // 0 Shift_JIS, 1 EUC-JP, 2 UTF-8; given to every new message layer.
    int32_t m_charset;
    std::map<std::string, CMessageLayerInfo> m_messageLayers;
    // The tweens of each message layer by its name, held until they end.
    std::map<std::string, CTweenIdSet> m_messageLayerTweens;
    std::shared_ptr<CLinkableTextLayer> m_currentMessageLayer;
    // Owned: deleted with the stage, or by whoever erases an entry.
    std::map<std::string, IDisplayObject*> m_uiObjects;
    // Window pixel = offset + scale x logical coordinate.
    float m_screenScale;
    float m_screenOffsetX;
    float m_screenOffsetY;
    CWindow* m_window;
    bool m_software;
    // Plays full-screen videos over the game window; made with the renderer, never empty after.
    std::shared_ptr<CVideo> m_video;
    std::shared_ptr<CGraphicsRenderer> m_renderer;
    const CMatrix2D m_baseMatrix;
    CMatrix2D m_screenMatrix;
    bool m_sideCut;
    // Top or left bar, always at (0, 0).
    std::shared_ptr<ILayer> m_sideBar1;
    // Bottom or right bar.
    std::shared_ptr<ILayer> m_sideBar2;
    std::shared_ptr<ISurface> m_sideBarSurface;
    std::shared_ptr<ISurface> m_sidePicture;
    std::shared_ptr<ISurface> m_capturedScreen;
    int32_t m_width;
    int32_t m_height;
    // Frames still to be cleared unconditionally.
    int32_t m_clearCount;
    // The screen offsets in force when the screen was captured, so that a resize between the
    // capture and its use cannot shift the cut.
    float m_capturedOffsetX;
    float m_capturedOffsetY;

private:
    // A child window of the game window as the stage draws it: its painted pixels in a layer of
    // the active renderer, painted again whenever the window changed.
    struct CChildWindowView {
        std::shared_ptr<ILayer> layer;
        std::shared_ptr<ISurface> surface;
        uint32_t paintCount = 0;
    };

    void Construct(RendererList renderers);
    // Whether the window shows less than a Render now would: a change not drawn yet, or a video
    // picture due. The last picture of a video that ended is kept, not behind.
    bool IsScreenBehind() const;
    // Whether this is the frame in which the full-screen video that the window shows stopped:
    // the engine leaves its wait in that frame and the script goes on in the next, which so
    // finds the video's last picture on the screen however this frame ends (drawn, deferred or
    // late).
    bool ShowsEndedVideo();
    void DrawChildWindows();
    void ComputeMask();
    void RedrawPreparedPage();
    // True when the bars' surface could not be made (the bars then show nothing).
    bool PaintSideBars(int32_t width, int32_t height, int32_t secondX, int32_t secondY);
    void SetInputMapping(float scale, float offsetX, float offsetY);
    std::shared_ptr<ISurface> ScaleCapture(int width, int height);
    // Runs work that only makes copies of the screen: what it marks changed asks for no new
    // frame when the frame on screen was up to date.
    void KeepComposedFrame(const std::function<void()>& work);

    // The active renderer's way of following a new client size (empty when it has none).
    std::function<void(platform::HWND)> m_resize;
    DebugOutput m_debugOutput;
    // The pixels of the frame that the side bars leave to the layer tree: a frame whose shown
    // page covers them opaquely needs no clearing.
    CRect m_treeArea;
    // The prepared page was tweening at the last rendered frame of the transition.
    bool m_preparedPageTweened;
    // A frame was composed, and the change counts (CFrameChanges) it showed: the count of
    // changes after it, and the count of requests for a next frame before it began; and the
    // paint count of the game window (its child windows) it showed.
    bool m_composed;
    uint64_t m_composedChanges;
    uint64_t m_composedNextFrames;
    uint32_t m_composedPaintCount;
    uint64_t m_composedFrames;
    // Updates run: the frame count.
    uint64_t m_frames;
    // The window shows a picture of the full-screen video; once the video has stopped, the frame
    // in which that was first seen.
    bool m_showsVideo;
    bool m_videoEndSeen;
    uint64_t m_videoEndFrame;
    std::map<platform::HWND, CChildWindowView> m_childWindows;
};

} // namespace vordane
