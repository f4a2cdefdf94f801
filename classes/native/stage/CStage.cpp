#include "classes/native/stage/CStage.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "classes/common/font/CFont.h"
#include "classes/common/font/CFontRenderer.h"
#include "classes/common/font/CFreeTypeFont.h"
#include "classes/common/font/CRenderedFont.h"
#include "classes/common/font/CSystemFont.h"
#include "classes/common/graphics/CBlitRect.h"
#include "classes/common/graphics/CFrameChanges.h"
#include "classes/common/graphics/CLayerFactory.h"
#include "classes/common/graphics/CSurface.h"
#include "classes/common/graphics/CSurfaceFactory.h"
#include "classes/common/graphics/PixelOperations.h"
#include "classes/common/image/CJpg.h"
#include "classes/common/image/CPng.h"
#include "classes/common/image/CPsdLoader.h"
#include "classes/common/memory/CWorkBudget.h"
#include "classes/common/pack/CVordanePackFileFactory.h"
#include "classes/common/settings/CDynamicVariables.h"
#include "classes/common/tween/TweenRegistry.h"
#include "classes/native/gpu/CGpuLayerFactory.h"
#include "classes/native/gpu/CGpuRenderer.h"
#include "classes/native/gpu/CGpuSurfaceFactory.h"
#include "classes/native/graphics/CGdiRenderer.h"
#include "classes/native/input/CInput.h"
#include "classes/native/window/CWindow.h"
#include "platform/gpu/GpuSystem.h"
#include "platform/window/Window.h"

namespace vordane {

namespace {

CStage::SRendererEntry MakeHardwareEntry()
{
    auto renderer = std::make_shared<CGpuRenderer>();
    CGpuRenderer* device = renderer.get();
    // A new back buffer at the new client size; a failure is left to the renderer, which keeps
    // its own error text.
    auto resize = [device](platform::HWND window) {
        device->ChangeMode(window, ISurface::PIXEL_BITS_24, true);
    };
    return {renderer, std::make_shared<CGpuLayerFactory>(renderer),
            std::make_shared<CGpuSurfaceFactory>(renderer), false, resize};
}

CStage::SRendererEntry MakeSoftwareEntry()
{
    auto renderer = std::make_shared<CGdiRenderer>();
    return {renderer, std::make_shared<CLayerFactory>(renderer), std::make_shared<CSurfaceFactory>(),
            true, nullptr};
}

// Whether a node of the shown page plays a movie. Its draw moves the movie on, and the update
// reads whether it still plays (a wait for the end of a layer's playback).
bool PlaysMovie(CLayerSet& node)
{
    if (auto* layer = dynamic_cast<CVordaneLayer*>(&node); layer && layer->IsPlaying())
        return true;
    for (const auto& child : node.GetFrontChildren())
        if (child.second && PlaysMovie(*child.second))
            return true;
    return false;
}

// Fills a surface with opaque black; nothing happens to a surface without pixels.
void FillBlack(ISurface& surface)
{
    surface.Lock();
    surface.Fill(0xFF000000u);
    surface.Unlock();
}

} // namespace

bool CStage::TriesHardwareRenderer()
{
    const CDynamicVariables* settings = CDynamicVariables::GetInstance();
    return settings->GetStringMap("ApplicationArguments").count("fsr") == 0 &&
           !settings->GetBool("ini.ForceSoftwareRender") && !platform::GpuSystem::IsSoftwareGlOnly();
}

CStage::RendererList CStage::MakeRenderers()
{
    RendererList renderers;
    if (TriesHardwareRenderer())
        renderers.push_back(MakeHardwareEntry());
    renderers.push_back(MakeSoftwareEntry());
    return renderers;
}

CStage::CStage(CWindow* window) : CStage(window, MakeRenderers()) {}

CStage::CStage(CWindow* window, RendererList renderers)
    : m_transitionMode(TRANSITION_NONE),
      m_threshold(0),
      m_vague(32),
      m_recapture(true),
      m_charset(0),
      m_screenScale(1.0f),
      m_screenOffsetX(0.0f),
      m_screenOffsetY(0.0f),
      m_window(window),
      m_software(false),
      m_sideCut(false),
      m_width(0),
      m_height(0),
      m_clearCount(2),
      m_capturedOffsetX(0.0f),
      m_capturedOffsetY(0.0f),
      m_preparedPageTweened(false),
      m_composed(false),
      m_composedChanges(0),
      m_composedNextFrames(0),
      m_composedPaintCount(0),
      m_composedFrames(0),
      m_frames(0),
      m_showsVideo(false),
      m_videoEndSeen(false),
      m_videoEndFrame(0)
{
    Construct(std::move(renderers));
}

void CStage::Construct(RendererList renderers)
{
    m_ruleSurface = std::make_shared<CSurface>();
    m_capturedScreen = std::make_shared<CSurface>();
    m_renderer = std::make_shared<CGraphicsRenderer>();

    for (const SRendererEntry& entry : renderers)
        m_renderer->Register(entry.renderer, entry.layerFactory, entry.surfaceFactory);
    m_renderer->Init(m_window ? m_window->GetHwnd() : nullptr);
    const std::shared_ptr<IGraphicsRenderer> active = m_renderer->GetRenderer();
    for (const SRendererEntry& entry : renderers) {
        if (active && entry.renderer == active) {
            m_software = entry.software;
            m_resize = entry.resize;
            break;
        }
    }

    const CDynamicVariables* settings = CDynamicVariables::GetInstance();
    m_width = settings->GetInt("ini.Width");
    m_height = settings->GetInt("ini.Height");
    m_sideCut = settings->GetBool("ini.SideCut");
    // A size that cannot be a screen is taken as 0: the renderer's, that is the window's.
    if (m_width <= 0)
        m_width = m_renderer->GetWidth();
    if (m_height <= 0)
        m_height = m_renderer->GetHeight();

    m_layerFactory = m_renderer->GetLayerFactory();
    m_surfaceFactory = m_renderer->GetSurfaceFactory();
    // Without a started renderer nothing can be drawn or made; the stage stays empty and its
    // operations do nothing.
    if (!active || !m_layerFactory || !m_surfaceFactory)
        return;

    m_fileFactory = std::make_shared<CVordanePackFileFactory>();
    m_imageLoaders = std::make_shared<CImageLoaders>(m_fileFactory);
    m_imageLoaders->Register(std::make_shared<CPng>());
    m_imageLoaders->Register(std::make_shared<CJpg>());
    m_imageLoaders->Register(std::make_shared<CPsdLoader>());
    m_surfaceCache = std::make_shared<CSurfaceManager>(m_surfaceFactory, m_imageLoaders,
                                                       settings->GetInt("ini.SurfaceCacheSize"));
    m_rootLayer = std::make_shared<CVordaneLayer>(m_surfaceCache);

    m_transitionLayer = m_layerFactory->Create();
    std::shared_ptr<ISurface> transitionImage = m_surfaceFactory->Create();
    m_transitionLayer->SetImage(transitionImage);
    transitionImage->Init(m_width, m_height, ISurface::PIXEL_BITS_24, ISurface::FLAG_RENDER_TARGET);

    m_maskSurface = m_surfaceFactory->Create();
    if (m_maskSurface->Init(m_width, m_height, ISurface::PIXEL_BITS_8, 0) &&
        m_maskSurface->Init(m_width, m_height, ISurface::PIXEL_BITS_32, 0))
        m_maskSurface.reset();
    m_ruleSurface->Init(m_width, m_height, ISurface::PIXEL_BITS_8, 0);

    m_sideBar1 = m_layerFactory->Create();
    m_sideBar2 = m_layerFactory->Create();
    m_sideBarSurface = m_surfaceFactory->Create();
    m_sideBar1->SetImage(m_sideBarSurface);
    m_sideBar2->SetImage(m_sideBarSurface);

    const std::string sidePicture = settings->GetString("ini.SidePicture");
    if (!sidePicture.empty()) {
        m_sidePicture = std::make_shared<CSurface>();
        if (m_imageLoaders->Load(m_sidePicture, sidePicture.c_str()))
            m_sidePicture.reset();
    }

    UpdateScreenTransform();
    m_video = std::make_shared<CVideo>(m_window, m_renderer, m_layerFactory, m_surfaceFactory);
    ChangeMessageLayer(std::string(), 0);
}

CStage::~CStage()
{
    for (const auto& entry : m_messageLayers) {
        const auto tweens = m_messageLayerTweens.find(entry.first);
        if (tweens == m_messageLayerTweens.end())
            continue;
        for (const int32_t id : tweens->second.TakeAll())
            StopTween(id);
    }
    for (auto& entry : m_uiObjects) {
        delete entry.second;
        entry.second = nullptr;
    }
}

int CStage::GetWidth() const { return m_width; }

int CStage::GetHeight() const { return m_height; }

std::shared_ptr<IGraphicsRenderer> CStage::GetRenderer() const { return m_renderer; }

void CStage::SetDebugOutput(DebugOutput output)
{
    m_debugOutput = std::move(output);
}

bool CStage::ChangeMessageLayer(const std::string& name, int mode)
{
    if (!m_rootLayer)
        return false;
    const auto found = m_messageLayers.find(name);
    if (found == m_messageLayers.end()) {
        CMemoryBudget::Charge charge;
        if (CMemoryBudget::ChargeInForce(kMessageLayerBytes, charge))
            return true;
        const std::vector<std::shared_ptr<CFont>> fonts = {
            std::make_shared<CFreeTypeFont>(m_fileFactory),
            std::make_shared<CRenderedFont>(m_imageLoaders, m_fileFactory),
            std::make_shared<CSystemFont>()};
        auto fontRenderer = std::make_shared<CFontRenderer>(fonts, m_surfaceFactory);
        auto textLayer =
            std::make_shared<CLinkableTextLayer>(fontRenderer, m_layerFactory, m_surfaceFactory);
        textLayer->SetCharset(m_charset);
        if (mode > 0)
            m_rootLayer->SetChild(name, std::make_shared<CVordaneLayer>(m_surfaceCache, textLayer, true));
        m_messageLayers[name] = CMessageLayerInfo{textLayer, mode > 0, charge};
        m_currentMessageLayer = textLayer;
        return false;
    }

    CMessageLayerInfo& info = found->second;
    if (mode != 0) {
        CFrameChanges::Mark();
        if (info.attached) {
            m_rootLayer->SetChild(name, nullptr);
            // The shown page keeps drawing the old object until the next flip; from now on
            // the text goes to a copy.
            IDisplayObject* copy = info.textLayer->Clone(true);
            if (auto* textCopy = dynamic_cast<CLinkableTextLayer*>(copy))
                info.textLayer.reset(textCopy);
            else
                delete copy;
        }
        info.attached = mode > 0;
        if (info.attached)
            m_rootLayer->SetChild(name,
                                  std::make_shared<CVordaneLayer>(m_surfaceCache, info.textLayer, true));
    }
    m_currentMessageLayer = info.textLayer;
    return false;
}

void CStage::RemoveLayers(const std::string& name, std::vector<std::string>* names)
{
    if (!m_rootLayer)
        return;
    CVordaneLayer::LayerMap removed;
    if (name.empty()) {
        // The empty path would collect the whole tree, yet only the node named "" goes: report
        // exactly what is removed.
        auto node = std::dynamic_pointer_cast<CVordaneLayer>(m_rootLayer->FindChild(name));
        if (node) {
            removed[name] = node;
            if (node->GetKind() == CLayerSet::KIND_CONTAINER)
                node->CollectLayers(std::string(), removed, ".");
        }
    } else {
        m_rootLayer->CollectAllLayers(name, removed);
    }
    if (names) {
        for (const auto& entry : removed)
            names->push_back(entry.first);
    }
    m_rootLayer->SetChild(name, nullptr);
}

bool CStage::ShowsEndedVideo()
{
    if (!m_showsVideo || (m_video && m_video->IsPlaying()))
        return false;
    if (!m_videoEndSeen) {
        m_videoEndSeen = true;
        m_videoEndFrame = m_frames;
    }
    return m_videoEndFrame == m_frames;
}

void CStage::Update()
{
    ++m_frames;
    if (m_video && m_video->IsPlaying())
        m_video->Update();
    // The end may have come with the window's messages or with this update.
    ShowsEndedVideo();
    if (m_transitionMode != TRANSITION_NONE || !m_rootLayer)
        return;
    // Handlers called from these passes run scenario code that may replace the root, add or
    // erase message layers: the passes work on what was there when they began.
    const std::shared_ptr<CVordaneLayer> root = m_rootLayer;
    root->Update(m_screenMatrix, 255.0f);

    std::vector<IDisplayObject*> uiObjects;
    for (const auto& entry : m_uiObjects)
        uiObjects.push_back(entry.second);
    for (IDisplayObject* object : uiObjects)
        if (object)
            object->Update(m_screenMatrix, 255.0f);

    std::vector<std::shared_ptr<CLinkableTextLayer>> textLayers;
    for (const auto& entry : m_messageLayers)
        if (!entry.second.attached && entry.second.textLayer)
            textLayers.push_back(entry.second.textLayer);
    for (const auto& textLayer : textLayers)
        textLayer->Update(m_screenMatrix, 255.0f);
}

void CStage::MarkChanged() { CFrameChanges::Mark(); }

uint64_t CStage::GetComposedFrames() const
{
    return m_composedFrames;
}

bool CStage::NeedsCompose() const
{
    return !m_composed || m_clearCount > 0 || m_transitionMode != TRANSITION_NONE ||
           CFrameChanges::GetChangeCount() != m_composedChanges ||
           CFrameChanges::GetNextFrameCount() != m_composedNextFrames ||
           (m_window && platform::GetWindowPaintCount(m_window->GetHwnd()) != m_composedPaintCount);
}

bool CStage::IsScreenBehind() const
{
    if (m_video && m_video->IsPlaying())
        return m_video->HasNewPicture();
    // The last picture of a full-screen video stays until the layers are drawn again: a
    // screenshot right after the video is of that picture.
    if (m_showsVideo)
        return false;
    return NeedsCompose();
}

void CStage::DeferRender()
{
    if (!m_rootLayer)
        return;
    // A full-screen video is drawn whenever it has a new picture, so that the window holds the
    // picture due when it ends, as it does when every frame is drawn; the frame in which it
    // ends shows that picture still.
    if (m_video && m_video->IsPlaying()) {
        if (m_video->HasNewPicture())
            Render();
        return;
    }
    if (ShowsEndedVideo())
        return;
    const bool capturesPreparedPage =
        m_transitionMode != TRANSITION_NONE && (m_recapture || m_preparedPageTweened || m_rootLayer->IsTweening());
    if (capturesPreparedPage || PlaysMovie(*m_rootLayer))
        Render();
}

void CStage::Render()
{
    if (!m_rootLayer)
        return;
    if (m_video && m_video->IsPlaying()) {
        // The window shows the video alone: its picture between black bars.
        m_renderer->RenderStart();
        m_renderer->Clear();
        m_video->Draw();
        m_renderer->RenderEnd();
        m_showsVideo = true;
        m_videoEndSeen = false;
        return;
    }
    const std::shared_ptr<CVordaneLayer> root = m_rootLayer;
    if (ShowsEndedVideo() || !NeedsCompose()) {
        // The window still shows its last frame. The renderer holds it as well, and presents it
        // again only where the window lost it (uncovered, shown, resized).
        const platform::HWND window = m_window ? m_window->GetHwnd() : nullptr;
        if (window && platform::GetUpdateRect(window)) {
            m_renderer->RenderStart();
            m_renderer->RenderEnd();
        }
        return;
    }
    m_renderer->RenderStart();
    // What is drawn now may ask for the next frame; what composing itself marks (render
    // caches, the frame's own pixels) is shown by this frame.
    const uint64_t nextFrames = CFrameChanges::GetNextFrameCount();
    const uint32_t paintCount = m_window ? platform::GetWindowPaintCount(m_window->GetHwnd()) : 0;
    // What no layer covers must not keep the pixels of earlier frames; a full opaque background
    // spares the clear.
    if (m_clearCount > 0) {
        m_renderer->Clear();
        --m_clearCount;
    } else if (!root->CoversOpaquely(m_screenMatrix, 255.0f, m_treeArea)) {
        m_renderer->Clear();
    }
    root->Draw(m_screenMatrix, 255.0f);

    if (m_transitionMode != TRANSITION_NONE) {
        // A tween that ended at the start of this frame no longer counts, yet its last value
        // has not reached the prepared page: that takes one more redraw.
        const bool tweening = root->IsTweening();
        if (m_recapture || tweening || m_preparedPageTweened)
            RedrawPreparedPage();
        m_preparedPageTweened = tweening;
        bool show = true;
        if (m_transitionMode == TRANSITION_RULE) {
            // Without a mask there is nothing to reveal through: the shown page stays until the
            // transition ends and flips.
            show = m_maskSurface != nullptr;
            if (show) {
                m_transitionLayer->SetMask(m_maskSurface);
                ComputeMask();
            }
        }
        if (show)
            m_transitionLayer->Draw(m_screenMatrix, 255.0f);
    }

    for (const auto& entry : m_uiObjects)
        if (entry.second)
            entry.second->Draw(m_screenMatrix, 255.0f);
    for (const auto& entry : m_messageLayers)
        if (!entry.second.attached && entry.second.textLayer)
            entry.second.textLayer->Draw(m_screenMatrix, 255.0f);
    m_sideBar1->Draw(m_baseMatrix, 255.0f);
    m_sideBar2->Draw(m_baseMatrix, 255.0f);
    DrawChildWindows();
    m_renderer->RenderEnd();
    m_showsVideo = false;
    m_composed = true;
    m_composedChanges = CFrameChanges::GetChangeCount();
    m_composedNextFrames = nextFrames;
    m_composedPaintCount = paintCount;
    ++m_composedFrames;
}

void CStage::DrawChildWindows()
{
    const platform::HWND parent = m_window ? m_window->GetHwnd() : nullptr;
    if (!parent) {
        m_childWindows.clear();
        return;
    }
    const std::vector<platform::HWND> children = platform::GetChildWindows(parent);
    for (auto view = m_childWindows.begin(); view != m_childWindows.end();) {
        if (std::find(children.begin(), children.end(), view->first) == children.end())
            view = m_childWindows.erase(view);
        else
            ++view;
    }
    platform::POINT parentOrigin{0, 0};
    platform::ClientToScreen(parent, parentOrigin);
    for (const platform::HWND child : children) {
        platform::RECT client{0, 0, 0, 0};
        if (!platform::IsWindowVisible(child) || platform::GetClientRect(child, client) || client.right <= 0 ||
            client.bottom <= 0)
            continue;
        CChildWindowView& view = m_childWindows[child];
        if (!view.layer) {
            view.layer = m_layerFactory->Create();
            view.surface = m_surfaceFactory->Create();
            view.paintCount = platform::GetWindowPaintCount(child) - 1;
        }
        const uint32_t paintCount = platform::GetWindowPaintCount(child);
        if (view.paintCount != paintCount || view.surface->GetWidth() != client.right ||
            view.surface->GetHeight() != client.bottom) {
            view.paintCount = paintCount;
            if (view.surface->GetWidth() != client.right || view.surface->GetHeight() != client.bottom ||
                view.surface->GetPixelBits() != ISurface::PIXEL_BITS_32) {
                if (view.surface->Init(client.right, client.bottom, ISurface::PIXEL_BITS_32, 0))
                    continue;
            }
            // Painted in one block, then copied row by row: surfaces promise no contiguous rows.
            const size_t pitch = size_t(client.right) * 4;
            std::vector<uint8_t> pixels(pitch * size_t(client.bottom), 0);
            platform::PaintWindow(child, pixels.data(), int(pitch), client.right, client.bottom);
            view.surface->Lock();
            for (int32_t y = 0; y < client.bottom; ++y) {
                if (uint8_t* line = view.surface->GetLine(y))
                    std::memcpy(line, pixels.data() + size_t(y) * pitch, pitch);
            }
            view.surface->Unlock();
            // Software layers learn of new pixels only from SetImage.
            view.layer->SetImage(view.surface);
        }
        platform::POINT origin{0, 0};
        platform::ClientToScreen(child, origin);
        view.layer->SetX(origin.x - parentOrigin.x);
        view.layer->SetY(origin.y - parentOrigin.y);
        view.layer->Draw(m_baseMatrix, 255.0f);
    }
}

void CStage::RedrawPreparedPage()
{
    if (m_debugOutput)
        m_debugOutput("#");
    m_recapture = false;
    const std::shared_ptr<ISurface> image = m_transitionLayer->GetImage();
    if (!image)
        return;
    FillBlack(*image);
    m_renderer->SetRenderTarget(image.get());
    m_rootLayer->DrawBack(m_baseMatrix, 255.0f);
    m_renderer->SetRenderTarget(nullptr);
    // A software layer shown scaled draws from a scaled copy of its image: setting the image
    // again is how it learns that the pixels changed.
    m_transitionLayer->SetImage(image);
}

void CStage::ComputeMask()
{
    ISurface& mask = *m_maskSurface;
    ISurface& rule = *m_ruleSurface;
    const ISurface::PIXEL_BITS bits = mask.GetPixelBits();
    if ((bits != ISurface::PIXEL_BITS_8 && bits != ISurface::PIXEL_BITS_32) ||
        rule.GetPixelBits() != ISurface::PIXEL_BITS_8)
        return;

    // The value depends on the rule value alone, so it is worked out once per frame for each
    // of the 256 rule values. Bounds in 64 bits: the vague comes from the script.
    const int64_t low = int64_t(m_threshold) - m_vague;
    const int64_t high = int64_t(m_threshold) + m_vague;
    const float k = m_vague > 0 ? float(256.0 / (2.0 * double(m_vague))) : 0.0f;
    std::array<uint8_t, 256> values;
    for (int32_t r = 0; r < 256; ++r) {
        if (r <= low) {
            values[size_t(r)] = 255;
        } else if (r >= high) {
            values[size_t(r)] = 0;
        } else {
            const float v = std::floor(float(high - r) * k);
            values[size_t(r)] = uint8_t(std::min(255.0f, std::max(0.0f, v)));
        }
    }

    const int32_t width = std::min(mask.GetWidth(), rule.GetWidth());
    const int32_t height = std::min(mask.GetHeight(), rule.GetHeight());
    mask.Lock();
    rule.LockReadOnly();
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* out = mask.GetLine(y);
        const uint8_t* in = rule.GetLine(y);
        if (!out || !in)
            continue;
        if (bits == ISurface::PIXEL_BITS_8) {
            for (int32_t x = 0; x < width; ++x)
                out[x] = values[in[x]];
        } else {
            for (int32_t x = 0; x < width; ++x)
                out[size_t(x) * 4 + 3] = values[in[x]];
        }
    }
    mask.Unlock();
    rule.Unlock();
}

void CStage::EndTransition()
{
    if (m_transitionMode == TRANSITION_RULE && m_transitionLayer)
        m_transitionLayer->SetMask(nullptr);
    m_transitionMode = TRANSITION_NONE;
    m_recapture = true;
    m_preparedPageTweened = false;
    if (m_rootLayer)
        m_rootLayer->Flip();
}

void CStage::SetTransitionThreshold(int threshold) { m_threshold = threshold; }

void CStage::SetInputMapping(float scale, float offsetX, float offsetY)
{
    CInput* input = CInput::GetInstance();
    if (!input)
        return;
    input->SetScale(scale);
    input->SetOffset(offsetX, offsetY);
}

bool CStage::PaintSideBars(int32_t width, int32_t height, int32_t secondX, int32_t secondY)
{
    const bool failed = m_sideBarSurface->Init(width, height, ISurface::PIXEL_BITS_24, 0);
    if (!failed)
        FillBlack(*m_sideBarSurface);
    // Software layers take a new size only from SetImage.
    m_sideBar1->SetImage(m_sideBarSurface);
    m_sideBar2->SetImage(m_sideBarSurface);
    m_sideBar2->SetX(secondX);
    m_sideBar2->SetY(secondY);
    return failed;
}

void CStage::UpdateScreenTransform()
{
    if (!m_sideBar1 || !m_sideBar2 || !m_sideBarSurface)
        return;
    CFrameChanges::Mark();
    const int32_t windowWidth = m_renderer->GetWidth();
    const int32_t windowHeight = m_renderer->GetHeight();
    // A minimised window reports an empty client area: keep the last transform rather than
    // make a zero or infinite scale.
    if (windowWidth <= 0 || windowHeight <= 0 || m_width <= 0 || m_height <= 0)
        return;
    const float sx = float(double(windowWidth) / double(m_width));
    const float sy = float(double(windowHeight) / double(m_height));
    m_treeArea = CRect(0, 0, windowWidth, windowHeight);

    m_screenMatrix.SetIdentity();
    m_screenScale = 1.0f;
    m_screenOffsetX = 0.0f;
    m_screenOffsetY = 0.0f;
    if (sx == 1.0f && sy == 1.0f) {
        m_sideBar1->SetVisible(false);
        m_sideBar2->SetVisible(false);
        SetInputMapping(1.0f, 0.0f, 0.0f);
        return;
    }

    float inputScale = 0.0f;
    if ((!m_sideCut && sy > sx) || (m_sideCut && sy < sx)) {
        m_screenScale = sx;
        m_screenOffsetY = (float(windowHeight) - float(m_height) * sx) / 2.0f;
        if (!m_sideCut) {
            const int32_t bar = int32_t(std::floor(m_screenOffsetY + 0.5f));
            if (!PaintSideBars(windowWidth, bar, 0, windowHeight - bar))
                m_treeArea = CRect(0, bar, windowWidth, windowHeight - 2 * bar);
        }
        inputScale = float(m_width) / float(windowWidth);
        m_screenMatrix.Translate(0.0f, m_screenOffsetY);
    } else if (sx != sy) {
        m_screenScale = sy;
        m_screenOffsetX = (float(windowWidth) - float(m_width) * sy) / 2.0f;
        if (!m_sideCut) {
            const int32_t bar = int32_t(std::floor(m_screenOffsetX + 0.5f));
            if (!PaintSideBars(bar, windowHeight, windowWidth - bar, 0))
                m_treeArea = CRect(bar, 0, windowWidth - 2 * bar, windowHeight);
        }
        inputScale = float(m_height) / float(windowHeight);
        m_screenMatrix.Translate(m_screenOffsetX, 0.0f);
    } else {
        m_screenScale = sy;
        inputScale = float(m_height) / float(windowHeight);
    }
    m_screenMatrix.Scale(m_screenScale, m_screenScale);

    const bool bars = !m_sideCut && sx != sy;
    m_sideBar1->SetVisible(bars);
    m_sideBar2->SetVisible(bars);
    // The picture's bytes are copied as they are, so only a picture of the bars' pixel size fits.
    if (bars && m_sidePicture &&
        m_sidePicture->GetBytesPerPixel() == m_sideBarSurface->GetBytesPerPixel())
        TileSurface(*m_sideBarSurface, *m_sidePicture);
    SetInputMapping(inputScale, m_screenOffsetX, m_screenOffsetY);
}

void CStage::OnResize()
{
    CFrameChanges::Mark();
    if (m_resize) {
        m_resize(m_window ? m_window->GetHwnd() : nullptr);
        // The render target was made again: the prepared page must be drawn into it afresh.
        if (m_transitionMode != TRANSITION_NONE)
            m_recapture = true;
    }
    UpdateScreenTransform();
    if (m_video)
        m_video->FitToWindow();
}

void CStage::KeepComposedFrame(const std::function<void()>& work)
{
    const bool upToDate = m_composed && CFrameChanges::GetChangeCount() == m_composedChanges;
    work();
    if (upToDate)
        m_composedChanges = CFrameChanges::GetChangeCount();
}

void CStage::TakeScreenShot()
{
    // A capture is of the screen as the game now stands. The main loop does not draw every
    // frame (a late frame is not drawn, nor one that comes faster than the display while
    // skipping), and tags change the screen within a frame: what was last drawn may be behind,
    // and is drawn now first.
    const bool behind = IsScreenBehind();
    // Paid before anything is drawn or copied, a picture of the screen for the copy and one for
    // the drawing: when the budget in force refuses, the capture before stays as it was.
    const uint64_t screen =
        uint64_t(std::max(m_renderer->GetWidth(), 0)) * uint64_t(std::max(m_renderer->GetHeight(), 0)) * 4;
    if (CWorkBudget::ChargeInForce(behind ? 2 * screen : screen))
        return;
    const CWorkBudget::CScope paid(nullptr);
    if (behind)
        Render();
    // A copy of the screen changes nothing on it.
    KeepComposedFrame([this] { m_renderer->Capture(m_capturedScreen); });
    m_capturedOffsetX = m_screenOffsetX;
    m_capturedOffsetY = m_screenOffsetY;
}

std::shared_ptr<ISurface> CStage::CaptureScreen(int width, int height)
{
    std::shared_ptr<ISurface> result;
    KeepComposedFrame([&] { result = ScaleCapture(width, height); });
    return result;
}

std::shared_ptr<ISurface> CStage::ScaleCapture(int width, int height)
{
    if (!m_capturedScreen || m_capturedScreen->GetWidth() <= 0 || m_capturedScreen->GetHeight() <= 0)
        return nullptr;
    // A picture of no size is no picture (a surface of that size would be an empty one).
    if (width <= 0 || height <= 0)
        return nullptr;
    auto result = std::make_shared<CSurface>();
    if (result->Init(width, height, ISurface::PIXEL_BITS_24, 0))
        return nullptr;
    FillBlack(*result);

    // The logical screen's area in the capture. With side-cut the offsets are negative and the
    // area reaches beyond the window: it is kept whole, so the result has the logical screen's
    // geometry, and the scaler samples what lies outside from the image's nearest edge.
    const float capturedWidth = float(m_capturedScreen->GetWidth());
    const float capturedHeight = float(m_capturedScreen->GetHeight());
    float left = m_capturedOffsetX;
    float top = m_capturedOffsetY;
    float areaWidth = capturedWidth - 2.0f * m_capturedOffsetX;
    float areaHeight = capturedHeight - 2.0f * m_capturedOffsetY;
    if (!(areaWidth > 0.0f) || !(areaHeight > 0.0f)) {
        left = 0.0f;
        top = 0.0f;
        areaWidth = capturedWidth;
        areaHeight = capturedHeight;
    }
    const bool inside = left >= 0.0f && top >= 0.0f && left + areaWidth <= capturedWidth &&
                        top + areaHeight <= capturedHeight;
    if (inside && areaWidth == float(width) && areaHeight == float(height) && left == std::floor(left) &&
        top == std::floor(top)) {
        // Nothing to scale: the pixels are copied as they are, not resampled.
        const CRect placement(-int32_t(left), -int32_t(top), m_capturedScreen->GetWidth(),
                              m_capturedScreen->GetHeight());
        const CRect bounds(0, 0, width, height);
        BlitNormalRgb(*result, *m_capturedScreen, CBlitRect(placement, bounds, nullptr, nullptr));
        return result;
    }
    ScaleSurfaceBilinear(left, top, areaWidth, areaHeight, 0.0f, 0.0f, width, height,
                         m_capturedScreen.get(), result.get());
    return result;
}

std::string CStage::ListSurfaces(bool cached) const
{
    std::vector<std::string> names;
    float bytes = 0.0f;
    if (m_surfaceCache) {
        const CSurfaceManager::SurfaceMap& surfaces =
            cached ? m_surfaceCache->GetCachedSurfaces() : m_surfaceCache->GetActiveSurfaces();
        for (const auto& entry : surfaces) {
            names.push_back(entry.first);
            if (entry.second)
                bytes += float(entry.second->GetSize());
        }
    }
    std::sort(names.begin(), names.end());
    std::string list;
    for (const std::string& name : names)
        list += name + ", ";
    char head[64];
    std::snprintf(head, sizeof(head), "%s(%fMB): ", cached ? "Cache " : "Active",
                  double(bytes / 1024.0f / 1024.0f));
    return head + list;
}

} // namespace vordane
