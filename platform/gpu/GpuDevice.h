#pragma once

#include <cstdint>
#include <memory>

#include "platform/gpu/GpuTypes.h"

namespace vordane::platform {

class GpuContext;
class GpuOffscreenSurface;
class GpuSurface;
class GpuTexture;
class GpuVertexBuffer;

// The drawing device of one window (made by GpuSystem::CreateDevice). It draws into its back
// buffer, a render target of the size given in the present parameters, or into a render-target
// texture; Present shows the back buffer in the window, stretched to the window's drawable size,
// and the window's content is then valid (ValidateRect). The back buffer keeps its contents
// after Present.
//
// Draws happen between BeginScene and EndScene. States persist from draw to draw until set
// again; Reset puts them back to their defaults:
//   stage 0: colour MODULATE(TEXTURE, CURRENT), alpha SELECTARG1(TEXTURE); stage 1: DISABLE;
//   samplers: POINT filtering, CLAMP addressing;
//   blending off, SRCBLEND ONE, DESTBLEND ZERO, CULLMODE CCW, TEXTUREFACTOR 0xFFFFFFFF.
// Pixel (i, j) of a target covers [i, i + 1) x [j, j + 1) in vertex coordinates, and texel
// centres sit at (i + 0.5) / width, so a quad from (0, 0) to (w, h) with texture coordinates
// 0..w/width maps texels to pixels one to one, with no half-pixel shift.
//
// There is no device loss on this platform; GpuSimulation::loseDevice plays it for tests.
// While lost, drawing and clearing do nothing and Present reports the loss.
class GpuDevice {
public:
    ~GpuDevice();
    GpuDevice(const GpuDevice&) = delete;
    GpuDevice& operator=(const GpuDevice&) = delete;

    // GPU_OK, or GPUERR_DEVICELOST / GPUERR_DEVICENOTRESET while lost.
    GpuResult TestCooperativeLevel();
    // New back buffer of the parameters' size (their window may differ), states to defaults,
    // the back buffer as render target, textures unbound; ends a loss.
    GpuResult Reset(GpuPresentParameters& parameters);
    GpuResult BeginScene();
    GpuResult EndScene();
    GpuResult Present();
    // Clears the render target (GPUCLEAR_TARGET) to colour 0xAARRGGBB.
    GpuResult Clear(uint32_t flags, uint32_t color, float z, uint32_t stencil);
    GpuResult GetDeviceCaps(GpuCaps& caps) const;

    // One level only. usage 0 makes a lockable texture of any of the three formats; with
    // GPUUSAGE_RENDERTARGET an X8R8G8B8 or A8R8G8B8 render target.
    GpuResult CreateTexture(int32_t width, int32_t height, int32_t levels, uint32_t usage,
                            GpuFormat format, std::shared_ptr<GpuTexture>& texture);
    GpuResult CreateVertexBuffer(int32_t length, uint32_t usage, uint32_t fvf,
                                 std::shared_ptr<GpuVertexBuffer>& buffer);
    GpuResult CreateOffscreenPlainSurface(int32_t width, int32_t height, GpuFormat format,
                                          std::shared_ptr<GpuOffscreenSurface>& surface);

    GpuResult GetRenderTarget(int32_t index, std::shared_ptr<GpuSurface>& surface);
    // Index 0 only; the surface must be a render target of this device.
    GpuResult SetRenderTarget(int32_t index, std::shared_ptr<GpuSurface> surface);
    // Copies a render target into a memory surface of the same size.
    GpuResult GetRenderTargetData(GpuSurface& renderTarget, GpuOffscreenSurface& destination);

    GpuResult SetTexture(int32_t stage, std::shared_ptr<GpuTexture> texture);
    GpuResult SetTextureStageState(int32_t stage, GpuTextureStageState state, uint32_t value);
    GpuResult GetTextureStageState(int32_t stage, GpuTextureStageState state,
                                   uint32_t& value) const;
    GpuResult SetSamplerState(int32_t sampler, GpuSamplerState state, uint32_t value);
    GpuResult GetSamplerState(int32_t sampler, GpuSamplerState state, uint32_t& value) const;
    GpuResult SetRenderState(GpuRenderState state, uint32_t value);
    GpuResult GetRenderState(GpuRenderState state, uint32_t& value) const;
    GpuResult SetFVF(uint32_t fvf);
    GpuResult SetStreamSource(int32_t stream, std::shared_ptr<GpuVertexBuffer> buffer,
                              int32_t offset, int32_t stride);
    // count primitives from vertices in memory (stride bytes apart), in the format of SetFVF.
    GpuResult DrawPrimitiveUP(GpuPrimitiveType type, int32_t count, const void* vertices,
                              int32_t stride);
    // count primitives from the stream source, starting at vertex start.
    GpuResult DrawPrimitive(GpuPrimitiveType type, int32_t start, int32_t count);

private:
    friend class GpuSystem;
    struct StageStates {
        uint32_t values[7];
    };

    GpuDevice(std::shared_ptr<GpuContext> context, const GpuCaps& caps);
    GpuResult MakeBackBuffer(const GpuPresentParameters& parameters);
    GpuResult MakeTexture(int32_t width, int32_t height, uint32_t usage, GpuFormat format,
                          std::shared_ptr<GpuTexture>& texture);
    void SetDefaultStates();
    // Binds the framebuffer and viewport of the render target.
    void BindTarget();
    // Prepares program, blending, culling and textures for a draw; true on failure.
    bool PrepareDraw(uint32_t fvf);
    // Points the vertex attributes at the bound buffer (base = byte offset of vertex 0).
    bool SetAttributes(uint32_t fvf, int32_t stride, uintptr_t base);
    bool UsesTexture(int32_t stage) const;

    std::shared_ptr<GpuContext> m_context;
    GpuCaps m_caps;
    std::shared_ptr<GpuTexture> m_backBuffer;
    std::shared_ptr<GpuSurface> m_renderTarget;
    std::shared_ptr<GpuTexture> m_textures[GPU_TEXTURE_STAGES];
    std::shared_ptr<GpuVertexBuffer> m_stream;
    int32_t m_streamOffset = 0;
    int32_t m_streamStride = 0;
    uint32_t m_fvf = 0;
    StageStates m_stages[GPU_TEXTURE_STAGES];
    uint32_t m_samplers[GPU_TEXTURE_STAGES][4];
    bool m_blend = false;
    uint32_t m_srcBlend = GPUBLEND_ONE;
    uint32_t m_destBlend = GPUBLEND_ZERO;
    uint32_t m_cull = GPUCULL_CCW;
    uint32_t m_textureFactor = 0xFFFFFFFFu;
    bool m_windowed = true;
    bool m_inScene = false;
    bool m_lost = false;
    int32_t m_presentInterval = GPUPRESENT_INTERVAL_ONE;
};

} // namespace vordane::platform
