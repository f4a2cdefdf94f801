#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "classes/common/graphics/IGraphicsRenderer.h"
#include "classes/common/graphics/ISurface.h"
#include "platform/gpu/GpuTypes.h"

namespace vordane {

namespace platform {
class GpuDevice;
class GpuSurface;
class GpuSystem;
} // namespace platform

// The hardware renderer: one GPU device on the game window, frames between RenderStart and
// RenderEnd, render-target textures (CGpuSurface), size changes through a device reset, and
// read-back of the screen for captures. Its layers are CGpuLayer, its surfaces CGpuSurface.
// Failures leave a text in the renderer (GetErrorText); nothing else reports them.
class CGpuRenderer : public IGraphicsRenderer {
public:
    typedef std::function<void()> DeviceCallback;

    CGpuRenderer();
    ~CGpuRenderer() override;
    CGpuRenderer(const CGpuRenderer&) = delete;
    CGpuRenderer& operator=(const CGpuRenderer&) = delete;

    // Creates the device with a back buffer of the window's client size; true on failure, so the
    // facade moves on to the next renderer. A device that draws on the processor (Mesa's
    // llvmpipe) counts as a failure, unless GpuSystem::IsSoftwareGlAllowed.
    bool Init(platform::HWND window) override;
    // Brings a lost device back when it can be, then begins the scene.
    void RenderStart() override;
    // Ends the scene and presents it.
    void RenderEnd() override;
    // Returns to the back buffer and clears it to 0.
    void Clear() override;
    // The back buffer's size.
    int32_t GetWidth() const override;
    int32_t GetHeight() const override;
    // As last set; null stands for the back buffer.
    ISurface* GetRenderTarget() override;
    // Null: the back buffer; a CGpuSurface render target: its texture. Any other surface leaves
    // the device drawing where it did (the pointer is stored all the same).
    void SetRenderTarget(ISurface* surface) override;
    // Re-creates the surface at the back buffer's size as PIXEL_BITS_24 and copies the last
    // composed frame into it. When the frame cannot be read, the surface is left empty (0 x 0),
    // which callers take as "nothing captured".
    void Capture(std::shared_ptr<ISurface> surface) override;

    // A new back buffer for the window's current client size (full screen takes the format of
    // bits); true on failure.
    bool ChangeMode(platform::HWND window, ISurface::PIXEL_BITS bits, bool windowed);
    // Releases the render-target textures (lost callbacks), resets the device and re-creates
    // them (reset callbacks); true on failure.
    bool DeviceReset();
    // The callbacks of one render-target surface, keyed by its address; a second call with the
    // same key replaces them.
    void AddDeviceCallbacks(const void* key, DeviceCallback lost, DeviceCallback reset);
    // Forgets a key's callbacks; a surface calls it when it is destroyed.
    void RemoveDeviceCallbacks(const void* key);
    void ReleaseDevice();
    std::shared_ptr<platform::GpuDevice> GetDevice() const;

    const std::string& GetErrorText() const;
    // The device reported itself lost and has not been brought back yet.
    bool IsLost() const;

private:
    void StoreError(platform::GpuResult result, int line, const char* function);
    bool Fails(platform::GpuResult result, int line, const char* function);

    std::string m_errorText;
    ISurface* m_renderTarget;
    std::shared_ptr<platform::GpuSystem> m_gpu;
    std::shared_ptr<platform::GpuDevice> m_device;
    std::shared_ptr<platform::GpuSurface> m_backBuffer;
    platform::GpuPresentParameters m_parameters;
    platform::HWND m_window;
    platform::GpuFormat m_fullScreenFormat;
    platform::GpuFormat m_windowedFormat;
    bool m_lost;
    std::map<const void*, DeviceCallback> m_lostCallbacks;
    std::map<const void*, DeviceCallback> m_resetCallbacks;
};

} // namespace vordane
