/*
 * Owns the GPU system, device and back buffer for one window, and keeps the last failure as text.
 * Init creates the device, trying hardware vertex processing before software. ChangeMode and
 * DeviceReset rebuild the back buffer, and around each reset the lost and reset callbacks that
 * render-target surfaces registered release and re-create their textures. RenderStart and
 * RenderEnd bracket a frame and track device loss: a Present that reports a lost device sets the
 * lost state, and the next RenderStart tries a reset. Each method returning bool returns true on
 * failure.
 */
#include "classes/native/gpu/CGpuRenderer.h"

#include <cstdio>
#include <cstring>

#include "classes/common/graphics/CFrameChanges.h"
#include "classes/native/gpu/CGpuSurface.h"
#include "platform/gpu/GpuDevice.h"
#include "platform/gpu/GpuOffscreenSurface.h"
#include "platform/gpu/GpuSurface.h"
#include "platform/gpu/GpuSystem.h"
#include "platform/window/Window.h"

namespace vordane {

using namespace platform;

namespace {

// "file(line): function() name - description", as the renderer's error texts read.
std::string FormatGpuError(GpuResult result, const char* file, int line, const char* function)
{
    // snprintf cuts the text at 1023 characters.
    char buffer[1024];
    std::snprintf(buffer, sizeof buffer, "%s(%d): %s() %s - %s", file, line, function,
                  GetGpuErrorName(result), GetGpuErrorDescription(result));
    return buffer;
}

} // namespace

CGpuRenderer::CGpuRenderer()
    : m_renderTarget(nullptr),
      m_parameters(),
      m_window(nullptr),
      m_fullScreenFormat(GPUFMT_X8R8G8B8),
      m_windowedFormat(GPUFMT_X8R8G8B8),
      m_lost(false)
{
}

CGpuRenderer::~CGpuRenderer() { ReleaseDevice(); }

void CGpuRenderer::StoreError(GpuResult result, int line, const char* function)
{
    // __FILE__ here always names this source file; the line and function come from the caller.
    m_errorText = FormatGpuError(result, __FILE__, line, function);
}

bool CGpuRenderer::Fails(GpuResult result, int line, const char* function)
{
    if (!GpuFailed(result))
        return false;
    StoreError(result, line, function);
    return true;
}

bool CGpuRenderer::Init(HWND window)
{
    // Any earlier device is released first, so Init can be called again.
    ReleaseDevice();
    m_window = window;
    m_gpu = GpuSystem::Create();
    if (!m_gpu) {
        m_errorText = "Failure Direct3DCreate9 Function.";
        return true;
    }
    m_parameters = GpuPresentParameters();
    GpuDisplayMode mode{};
    // When the display mode cannot be read, both formats keep their X8R8G8B8 or earlier values.
    if (!GpuFailed(m_gpu->GetAdapterDisplayMode(GPUADAPTER_DEFAULT, mode))) {
        m_fullScreenFormat = mode.format;
        m_windowedFormat = mode.format;
    }
    RECT client{0, 0, 0, 0};
    // The client rectangle starts at 0,0, so right and bottom are its width and height.
    GetClientRect(window, client);
    m_parameters.backBufferWidth = client.right;
    m_parameters.backBufferHeight = client.bottom;
    m_parameters.backBufferFormat = m_windowedFormat;
    m_parameters.backBufferCount = 1;
    m_parameters.deviceWindow = window;
    m_parameters.windowed = true;
    m_parameters.presentationInterval = GPUPRESENT_INTERVAL_ONE;

    GpuResult result = m_gpu->CreateDevice(
        GPUADAPTER_DEFAULT, window, GPUCREATE_HARDWARE_VERTEXPROCESSING | GPUCREATE_MULTITHREADED,
        m_parameters, m_device);
    // Software vertex processing is tried only when the hardware attempt fails; the second result
    // is the one reported.
    if (GpuFailed(result))
        result = m_gpu->CreateDevice(GPUADAPTER_DEFAULT, window,
                                     GPUCREATE_SOFTWARE_VERTEXPROCESSING | GPUCREATE_MULTITHREADED,
                                     m_parameters, m_device);
    if (Fails(result, __LINE__, "vordane::CGpuRenderer::Init")) {
        m_device.reset();
        return true;
    }
    // GL that draws on the processor is slower than the software renderer, which then takes over.
    GpuCaps caps{};
    m_device->GetDeviceCaps(caps);
    if ((caps.devCaps & GPUDEVCAPS_HWRASTERIZATION) == 0 && !GpuSystem::IsSoftwareGlAllowed()) {
        m_errorText = "vordane::CGpuRenderer::Init: GL draws on the processor here; the software "
                      "renderer is faster";
        ReleaseDevice();
        return true;
    }
    // Kept so that SetRenderTarget(nullptr) and Capture can return to it.
    m_device->GetRenderTarget(0, m_backBuffer);
    return false;
}

void CGpuRenderer::RenderStart()
{
    if (!m_device)
        return;
    if (m_lost) {
        const GpuResult level = m_device->TestCooperativeLevel();
        // A successful reset (false) ends the lost state; a failed one keeps it, so the next frame
        // tries again.
        if (level == GPUERR_DEVICENOTRESET) {
            if (!DeviceReset())
                m_lost = false;
        } else if (level == GPU_OK) {
            // Already usable again (a mode change reset it since the loss): carry on drawing,
            // rather than waiting for a "not reset" answer that will never come.
            m_lost = false;
        } else {
            // Any other answer, such as a device still lost, skips the frame and leaves the lost
            // state set.
            StoreError(level, __LINE__, "vordane::CGpuRenderer::RenderStart");
            return;
        }
    }
    // In full screen nothing is drawn while another window has the foreground.
    if (!m_parameters.windowed && GetForegroundWindow() != m_window)
        return;
    m_device->BeginScene();
}

void CGpuRenderer::RenderEnd()
{
    // These early returns mirror RenderStart's, so EndScene runs for the frames that RenderStart
    // began.
    if (!m_device || m_lost)
        return;
    if (!m_parameters.windowed && GetForegroundWindow() != m_window)
        return;
    m_device->EndScene();
    const GpuResult result = m_device->Present();
    if (Fails(result, __LINE__, "vordane::CGpuRenderer::RenderEnd")) {
        // The window does not show this frame: it is to be presented again, which also brings a
        // lost device back.
        InvalidateRect(m_window);
        // Only a lost device sets the lost state; any other failure just asks for a repaint.
        if (result == GPUERR_DEVICELOST)
            m_lost = true;
    }
}

void CGpuRenderer::Clear()
{
    // Clearing always moves drawing back to the back buffer first.
    SetRenderTarget(nullptr);
    if (m_device)
        m_device->Clear(GPUCLEAR_TARGET, 0, 1.0f, 0);
}

int32_t CGpuRenderer::GetWidth() const { return m_parameters.backBufferWidth; }

int32_t CGpuRenderer::GetHeight() const { return m_parameters.backBufferHeight; }

ISurface* CGpuRenderer::GetRenderTarget() { return m_renderTarget; }

void CGpuRenderer::SetRenderTarget(ISurface* surface)
{
    // The pointer is stored even when there is no device or nothing is bound.
    m_renderTarget = surface;
    if (!m_device)
        return;
    if (!surface) {
        if (m_backBuffer)
            m_device->SetRenderTarget(0, m_backBuffer);
        return;
    }
    if (auto* gpuSurface = dynamic_cast<CGpuSurface*>(surface)) {
        if (std::shared_ptr<GpuSurface> level = gpuSurface->GetLevelSurface())
            m_device->SetRenderTarget(0, level);
    }
}

void CGpuRenderer::Capture(std::shared_ptr<ISurface> surface)
{
    if (!surface)
        return;
    const auto fail = [&](GpuResult result, int line) {
        StoreError(result, line, "vordane::CGpuRenderer::Capture");
        // Any failure leaves the surface empty at 0 x 0, as the header's contract says.
        surface->Init(0, 0, ISurface::PIXEL_BITS_24, 0);
    };
    if (!m_device || !m_backBuffer) {
        fail(GPUERR_INVALIDCALL, __LINE__);
        return;
    }
    const int32_t width = m_parameters.backBufferWidth;
    const int32_t height = m_parameters.backBufferHeight;
    // The copy takes the back buffer's own format.
    const GpuFormat format = m_parameters.windowed ? m_windowedFormat : m_fullScreenFormat;
    std::shared_ptr<GpuOffscreenSurface> copy;
    GpuResult result = m_device->CreateOffscreenPlainSurface(width, height, format, copy);
    // Each step runs only when the one before succeeded, so the first failure is the one reported.
    if (!GpuFailed(result))
        result = m_device->GetRenderTargetData(*m_backBuffer, *copy);
    GpuLockedRect locked{0, nullptr};
    if (!GpuFailed(result))
        result = copy->LockRect(locked);
    if (GpuFailed(result)) {
        fail(result, __LINE__);
        return;
    }
    // A surface Init returning true is reported as out of video memory, whatever its cause; the
    // copy is unlocked first.
    if (surface->Init(width, height, ISurface::PIXEL_BITS_24, 0)) {
        copy->UnlockRect();
        fail(GPUERR_OUTOFVIDEOMEMORY, __LINE__);
        return;
    }
    surface->Lock();
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = surface->GetLine(y);
        if (!row)
            break;
        // Rows are taken by the lock's pitch, which may be wider than width x 4.
        std::memcpy(row, locked.bits + size_t(y) * size_t(locked.pitch), size_t(width) * 4);
    }
    surface->Unlock();
    copy->UnlockRect();
}

bool CGpuRenderer::ChangeMode(HWND window, ISurface::PIXEL_BITS bits, bool windowed)
{
    // Windowed mode keeps the desktop format from Init, so bits counts only for full screen;
    // unsupported bits fail before anything is changed.
    if (!windowed) {
        switch (bits) {
        case ISurface::PIXEL_BITS_8: m_fullScreenFormat = GPUFMT_A8; break;
        case ISurface::PIXEL_BITS_24: m_fullScreenFormat = GPUFMT_X8R8G8B8; break;
        case ISurface::PIXEL_BITS_32: m_fullScreenFormat = GPUFMT_A8R8G8B8; break;
        default: m_errorText = "Unsupported Pixed Format."; return true;
        }
    }
    m_window = window;
    RECT client{0, 0, 0, 0};
    GetClientRect(window, client);
    m_parameters.backBufferWidth = client.right;
    m_parameters.backBufferHeight = client.bottom;
    m_parameters.deviceWindow = window;
    m_parameters.windowed = windowed;
    m_parameters.backBufferFormat = windowed ? m_windowedFormat : m_fullScreenFormat;
    return DeviceReset();
}

bool CGpuRenderer::DeviceReset()
{
    if (!m_device)
        return true;
    // The old back buffer reference is dropped before the reset.
    m_backBuffer.reset();
    // The walks go over copies: a reset callback runs the surface's Init, which registers the
    // surface's callbacks again and so replaces the very entry being called.
    const auto lost = m_lostCallbacks;
    // The count check skips entries that an earlier callback in the same walk has removed.
    for (const auto& entry : lost)
        if (entry.second && m_lostCallbacks.count(entry.first))
            entry.second();
    const GpuResult result = m_device->Reset(m_parameters);
    // On failure the surfaces stay released and the back buffer stays null until a later reset
    // succeeds.
    if (Fails(result, __LINE__, "vordane::CGpuRenderer::DeviceReset"))
        return true;
    m_device->GetRenderTarget(0, m_backBuffer);
    const auto reset = m_resetCallbacks;
    for (const auto& entry : reset)
        if (entry.second && m_resetCallbacks.count(entry.first))
            entry.second();
    // The device draws into its new back buffer; what was set before the reset is gone, and so
    // is the frame it held.
    m_renderTarget = nullptr;
    CFrameChanges::Mark();
    return false;
}

void CGpuRenderer::AddDeviceCallbacks(const void* key, DeviceCallback lost, DeviceCallback reset)
{
    // Keyed by address, so one surface never holds two entries.
    m_lostCallbacks[key] = std::move(lost);
    m_resetCallbacks[key] = std::move(reset);
}

void CGpuRenderer::RemoveDeviceCallbacks(const void* key)
{
    m_lostCallbacks.erase(key);
    m_resetCallbacks.erase(key);
}

void CGpuRenderer::ReleaseDevice()
{
    // Released in dependency order: back buffer, then device, then the system that made it.
    m_backBuffer.reset();
    m_device.reset();
    m_gpu.reset();
}

std::shared_ptr<GpuDevice> CGpuRenderer::GetDevice() const { return m_device; }

const std::string& CGpuRenderer::GetErrorText() const { return m_errorText; }

bool CGpuRenderer::IsLost() const { return m_lost; }

} // namespace vordane
