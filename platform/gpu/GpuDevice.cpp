/*
 * Implements a Direct3D-style drawing device on a GL context that it shares with the textures,
 * surfaces and vertex buffers it creates. The setters for texture stages, samplers, render states,
 * vertex format and stream only check and record values. PrepareDraw turns the recorded state into
 * GL state at each draw: it picks a program for the stage setup, binds and uploads textures,
 * applies sampler parameters that have changed, and sets blending and culling. The back buffer is
 * a render-target texture with its own framebuffer, and Present copies it to the window. Device
 * loss comes from GetGpuSimulation: Present marks the device lost, TestCooperativeLevel reports
 * the loss, and Reset clears it.
 */
#include "platform/gpu/GpuDevice.h"

#include <SDL.h>

#include <new>

#include "platform/gpu/GpuContext.h"
#include "platform/gpu/GpuOffscreenSurface.h"
#include "platform/gpu/GpuSimulation.h"
#include "platform/gpu/GpuSurface.h"
#include "platform/gpu/GpuTexture.h"
#include "platform/gpu/GpuVertexBuffer.h"
#include "platform/window/Window.h"

namespace vordane::platform {

namespace {

// Largest texture or surface in bytes, as for memory surfaces: sizes come from image files.
constexpr int64_t kMaxBytes = int64_t(1) << 30;

// Maps a sampler state to its column in m_samplers[s]. Columns 0 and 1 hold addressing and columns
// 2 and 3 hold filters, the same order as kParameter in PrepareDraw. Any other state gives -1,
// which the setter and getter reject.
int32_t SamplerIndex(GpuSamplerState state)
{
    switch (state) {
    case GPUSAMP_ADDRESSU: return 0;
    case GPUSAMP_ADDRESSV: return 1;
    case GPUSAMP_MAGFILTER: return 2;
    case GPUSAMP_MINFILTER: return 3;
    default: return -1;
    }
}

// Accepts states whose enum value lies between COLOROP and ALPHAARG2 inclusive; the state itself
// indexes StageStates::values.
bool ValidStageState(GpuTextureStageState state)
{
    return state >= GPUTSS_COLOROP && state <= GPUTSS_ALPHAARG2;
}

// Operations must be one of the six the program builder is given. Arguments pass if their enum
// value is at most GPUTA_TFACTOR.
bool ValidStageValue(GpuTextureStageState state, uint32_t value)
{
    if (state == GPUTSS_COLOROP || state == GPUTSS_ALPHAOP)
        return value == GPUTOP_DISABLE || value == GPUTOP_SELECTARG1 ||
               value == GPUTOP_SELECTARG2 || value == GPUTOP_MODULATE || value == GPUTOP_ADD ||
               value == GPUTOP_BLENDCURRENTALPHA;
    return value <= GPUTA_TFACTOR;
}

// Unlisted values, GPUBLEND_ONE among them, fall to GL_ONE. The setters store only ValidBlend
// values, so this is the only other value that reaches here.
GLenum BlendFactor(uint32_t blend)
{
    switch (blend) {
    case GPUBLEND_ZERO: return GL_ZERO;
    case GPUBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case GPUBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case GPUBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case GPUBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    default: return GL_ONE;
    }
}

bool ValidBlend(uint32_t blend)
{
    return blend == GPUBLEND_ZERO || blend == GPUBLEND_ONE || blend == GPUBLEND_SRCCOLOR ||
           blend == GPUBLEND_SRCALPHA || blend == GPUBLEND_INVSRCALPHA ||
           blend == GPUBLEND_INVDESTCOLOR;
}

// Size of one vertex of a format, 0 when the format is not one the device draws.
int32_t VertexSize(uint32_t fvf)
{
    const uint32_t known = GPUFVF_XYZRHW | GPUFVF_DIFFUSE | GPUFVF_TEX1 | GPUFVF_TEX2;
    // Rejects a format without a transformed position, one with bits outside the four known ones,
    // and one that asks for one and two coordinate sets at once.
    if ((fvf & GPUFVF_XYZRHW) == 0 || (fvf & ~known) != 0 ||
        ((fvf & GPUFVF_TEX1) && (fvf & GPUFVF_TEX2)))
        return 0;
    // Worked size: XYZRHW|DIFFUSE|TEX1 gives 16 + 4 + 8 = 28 bytes, and XYZRHW|TEX2 gives 16 + 16
    // = 32 bytes. This is the same layout SetAttributes walks.
    int32_t size = 16;
    if (fvf & GPUFVF_DIFFUSE)
        size += 4;
    if (fvf & GPUFVF_TEX1)
        size += 8;
    if (fvf & GPUFVF_TEX2)
        size += 16;
    return size;
}

bool TooLarge(int32_t width, int32_t height, int32_t bytesPerPixel)
{
    // The product is taken in 64 bits so large sizes cannot overflow. 16384 x 16384 x 4 equals 1
    // << 30 exactly and passes; one more column fails.
    return int64_t(width) * int64_t(height) * bytesPerPixel > kMaxBytes;
}

// v & (v - 1) clears the lowest set bit, so the result is zero only when a single bit is set. For
// example, 64 & 63 = 0 but 96 & 95 = 64.
bool IsPow2(int32_t v) { return v > 0 && (v & (v - 1)) == 0; }

} // namespace

// The render target stays empty until MakeBackBuffer succeeds, so nothing draws or presents before
// then.
GpuDevice::GpuDevice(std::shared_ptr<GpuContext> context, const GpuCaps& caps)
    : m_context(std::move(context)), m_caps(caps)
{
    SetDefaultStates();
}

GpuDevice::~GpuDevice() = default;

// Stage 0 modulates its texture with the current colour and takes alpha from the texture; the
// later stages start disabled. Blending starts off with ONE/ZERO, so a draw replaces the target's
// pixels. Reset calls this, so no state survives a Reset. The render target is left as it is.
void GpuDevice::SetDefaultStates()
{
    for (int32_t s = 0; s < GPU_TEXTURE_STAGES; ++s) {
        StageStates& st = m_stages[s];
        st.values[0] = 0;
        st.values[GPUTSS_COLOROP] = s == 0 ? GPUTOP_MODULATE : GPUTOP_DISABLE;
        st.values[GPUTSS_COLORARG1] = GPUTA_TEXTURE;
        st.values[GPUTSS_COLORARG2] = GPUTA_CURRENT;
        st.values[GPUTSS_ALPHAOP] = s == 0 ? GPUTOP_SELECTARG1 : GPUTOP_DISABLE;
        st.values[GPUTSS_ALPHAARG1] = GPUTA_TEXTURE;
        st.values[GPUTSS_ALPHAARG2] = GPUTA_CURRENT;
        m_samplers[s][0] = GPUTADDRESS_CLAMP;
        m_samplers[s][1] = GPUTADDRESS_CLAMP;
        m_samplers[s][2] = GPUTEXF_POINT;
        m_samplers[s][3] = GPUTEXF_POINT;
        m_textures[s].reset();
    }
    m_blend = false;
    m_srcBlend = GPUBLEND_ONE;
    m_destBlend = GPUBLEND_ZERO;
    m_cull = GPUCULL_CCW;
    m_textureFactor = 0xFFFFFFFFu;
    m_fvf = 0;
    m_stream.reset();
    m_streamOffset = 0;
    m_streamStride = 0;
}

GpuResult GpuDevice::MakeBackBuffer(const GpuPresentParameters& parameters)
{
    // Only 32-bit formats can back the window, since Present copies colour straight to it.
    if (parameters.backBufferFormat != GPUFMT_X8R8G8B8 &&
        parameters.backBufferFormat != GPUFMT_A8R8G8B8)
        return GPUERR_INVALIDCALL;
    std::shared_ptr<GpuTexture> backBuffer;
    // The back buffer has the window's size whatever the texture sizes the device demands.
    const GpuResult result =
        MakeTexture(parameters.backBufferWidth, parameters.backBufferHeight,
                    GPUUSAGE_RENDERTARGET, parameters.backBufferFormat, backBuffer);
    if (GpuFailed(result))
        return result;
    // The back buffer and the render target are replaced only after the texture exists. A target
    // chosen with SetRenderTarget gives way to the new back buffer.
    m_backBuffer = backBuffer;
    m_renderTarget.reset(new GpuSurface(backBuffer));
    m_windowed = parameters.windowed;
    m_presentInterval = parameters.presentationInterval;
    // The immediate interval turns vertical sync off; every other interval maps to waiting for one
    // refresh.
    SDL_GL_SetSwapInterval(m_presentInterval == GPUPRESENT_INTERVAL_IMMEDIATE ? 0 : 1);
    BindTarget();
    return GPU_OK;
}

GpuResult GpuDevice::TestCooperativeLevel()
{
    // While the simulation keeps the device lost this reports DEVICELOST. Once the simulation lets
    // go it reports DEVICENOTRESET until a Reset succeeds.
    if (!m_lost)
        return GPU_OK;
    return GetGpuSimulation().loseDevice ? GPUERR_DEVICELOST : GPUERR_DEVICENOTRESET;
}

GpuResult GpuDevice::Reset(GpuPresentParameters& parameters)
{
    if (m_lost && GetGpuSimulation().loseDevice)
        return GPUERR_DEVICELOST;
    if (parameters.backBufferWidth < 1 || parameters.backBufferHeight < 1)
        return GPUERR_INVALIDCALL;
    // The context moves only when a window other than its own is named; a null deviceWindow keeps
    // the current window.
    if (parameters.deviceWindow && parameters.deviceWindow != m_context->GetWindow() &&
        m_context->SetWindow(parameters.deviceWindow))
        return GPUERR_INVALIDCALL;
    if (m_context->Activate())
        return GPUERR_INVALIDCALL;
    // States return to their defaults before the back buffer is made, so even a failed Reset
    // leaves default states behind.
    SetDefaultStates();
    // The old back buffer stays in place when the new one cannot be made.
    const GpuResult result = MakeBackBuffer(parameters);
    if (GpuFailed(result))
        return result;
    // The lost and in-scene flags clear only on success.
    m_lost = false;
    m_inScene = false;
    return GPU_OK;
}

GpuResult GpuDevice::BeginScene()
{
    // Scenes do not nest: a second BeginScene fails until EndScene. Draws need to be inside a
    // scene.
    if (m_inScene)
        return GPUERR_INVALIDCALL;
    m_inScene = true;
    return GPU_OK;
}

GpuResult GpuDevice::EndScene()
{
    if (!m_inScene)
        return GPUERR_INVALIDCALL;
    m_inScene = false;
    return GPU_OK;
}

GpuResult GpuDevice::Present()
{
    if (m_lost)
        return GPUERR_DEVICELOST;
    // The first Present after the simulation sets loseDevice marks the device lost. From then on,
    // calls report the loss until Reset.
    if (GetGpuSimulation().loseDevice) {
        m_lost = true;
        return GPUERR_DEVICELOST;
    }
    if (!m_backBuffer || m_context->Activate())
        return GPUERR_INVALIDCALL;
    const GlFunctions& gl = m_context->gl;
    int drawableWidth = 0;
    int drawableHeight = 0;
    // The drawable size is in pixels and can differ from the back buffer, for example after a
    // resize. A 640x480 back buffer in a 1280x960 drawable is scaled with linear filtering; equal
    // sizes copy with nearest filtering.
    SDL_GL_GetDrawableSize(m_context->GetSdlWindow(), &drawableWidth, &drawableHeight);
    const int32_t width = m_backBuffer->GetWidth();
    const int32_t height = m_backBuffer->GetHeight();
    // The back buffer's framebuffer is read from, and framebuffer 0, the window's own, is drawn
    // into.
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, m_backBuffer->m_framebuffer);
    gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // The window's first row is at the top, GL's at the bottom: the copy turns it over.
    const bool sameSize = drawableWidth == width && drawableHeight == height;
    gl.glBlitFramebuffer(0, 0, width, height, 0, drawableHeight, drawableWidth, 0,
                         GL_COLOR_BUFFER_BIT, sameSize ? GL_NEAREST : GL_LINEAR);
    // No wait for a device to finish drawing: the swap paces the frames, and a read-back of the
    // back buffer (a capture) waits for what it reads by itself. GL on the processor (Mesa's
    // llvmpipe) is the exception: its threads drawing one frame while the next is built take
    // the same cores, and frames come out two to four times slower.
    SDL_GL_SwapWindow(m_context->GetSdlWindow());
    if (m_context->softwareRasteriser)
        gl.glFinish();
    ValidateRect(m_context->GetWindow());
    // Present left other framebuffers bound, so the render target is bound again before the next
    // draw or clear.
    BindTarget();
    // glGetError reports any error flag still pending from earlier calls, not only those raised by
    // this copy.
    return gl.glGetError() == GL_NO_ERROR ? GPU_OK : GPUERR_DRIVERINTERNALERROR;
}

GpuResult GpuDevice::Clear(uint32_t flags, uint32_t color, float, uint32_t)
{
    // Only target clears are supported; the depth and stencil arguments are ignored.
    if ((flags & GPUCLEAR_TARGET) == 0)
        return GPUERR_INVALIDCALL;
    // A lost device accepts the clear and does nothing, as draws do.
    if (m_lost)
        return GPU_OK;
    if (!m_renderTarget || m_context->Activate())
        return GPUERR_INVALIDCALL;
    const GlFunctions& gl = m_context->gl;
    // glClear honours the colour mask, so all four channels are enabled first.
    gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // The colour is packed as ARGB: 0x80FF0000 clears to red 1.0, green 0, blue 0 and alpha
    // 128/255 (about 0.502). The clear goes to the framebuffer bound by BindTarget.
    gl.glClearColor(float((color >> 16) & 0xFF) / 255.0f, float((color >> 8) & 0xFF) / 255.0f,
                    float(color & 0xFF) / 255.0f, float(color >> 24) / 255.0f);
    gl.glClear(GL_COLOR_BUFFER_BIT);
    return GPU_OK;
}

GpuResult GpuDevice::GetDeviceCaps(GpuCaps& caps) const
{
    caps = m_caps;
    return GPU_OK;
}

GpuResult GpuDevice::CreateTexture(int32_t width, int32_t height, int32_t levels, uint32_t usage,
                                   GpuFormat format, std::shared_ptr<GpuTexture>& texture)
{
    // The output is emptied first, so any failure leaves it null.
    texture.reset();
    // Only single-level textures are made. Power-of-two sizes are required only when the caps say
    // so.
    if (levels != 1 ||
        ((m_caps.textureCaps & GPUPTEXTURECAPS_POW2) && (!IsPow2(width) || !IsPow2(height))))
        return GPUERR_INVALIDCALL;
    return MakeTexture(width, height, usage, format, texture);
}

GpuResult GpuDevice::MakeTexture(int32_t width, int32_t height, uint32_t usage, GpuFormat format,
                                 std::shared_ptr<GpuTexture>& texture)
{
    const bool renderTarget = (usage & GPUUSAGE_RENDERTARGET) != 0;
    const int32_t bpp = GpuBytesPerPixel(format);
    // A format with no known pixel size is refused, as is a render target in A8.
    if (bpp == 0 || width < 1 || height < 1 || width > m_caps.maxTextureWidth ||
        height > m_caps.maxTextureHeight || (renderTarget && format == GPUFMT_A8))
        return GPUERR_INVALIDCALL;
    // An oversized request fails as out of memory before anything is allocated.
    if (TooLarge(width, height, bpp))
        return GPUERR_OUTOFVIDEOMEMORY;
    if (m_context->Activate())
        return GPUERR_INVALIDCALL;
    std::shared_ptr<GpuTexture> made(
        new GpuTexture(m_context, width, height, format, renderTarget));
    // Textures that are not render targets keep a zeroed copy of their texels in m_texels; render
    // targets have none.
    if (!renderTarget) {
        try {
            made->m_texels.assign(size_t(width) * size_t(height) * size_t(bpp), 0);
        } catch (const std::bad_alloc&) {
            return GPUERR_OUTOFVIDEOMEMORY;
        }
    }
    const GlFunctions& gl = m_context->gl;
    // Earlier error flags are drained so that the glGetError after glTexImage2D reflects only this
    // allocation.
    while (gl.glGetError() != GL_NO_ERROR) {
    }
    gl.glActiveTexture(GL_TEXTURE0);
    gl.glGenTextures(1, &made->m_name);
    gl.glBindTexture(GL_TEXTURE_2D, made->m_name);
    // Without mipmaps the default minifying filter would leave the texture incomplete.
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // m_applied mirrors the four parameters just set on the GL texture. PrepareDraw compares
    // against it and issues only the parameters that changed.
    made->m_applied[0] = GPUTADDRESS_CLAMP;
    made->m_applied[1] = GPUTADDRESS_CLAMP;
    made->m_applied[2] = GPUTEXF_POINT;
    made->m_applied[3] = GPUTEXF_POINT;
    // A8 is stored as a GL alpha-only texture. Every other format is RGBA8 with data in BGRA
    // order, the order GetRenderTargetData reads back.
    if (format == GPUFMT_A8)
        gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA8, width, height, 0, GL_ALPHA, GL_UNSIGNED_BYTE,
                        nullptr);
    else
        gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                        nullptr);
    const GLenum error = gl.glGetError();
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    if (error != GL_NO_ERROR)
        return error == GL_OUT_OF_MEMORY ? GPUERR_OUTOFVIDEOMEMORY : GPUERR_INVALIDCALL;
    if (renderTarget) {
        // A render target gets a framebuffer with the texture as colour attachment 0, which
        // BindTarget, Present and GetRenderTargetData bind.
        gl.glGenFramebuffers(1, &made->m_framebuffer);
        gl.glBindFramebuffer(GL_FRAMEBUFFER, made->m_framebuffer);
        gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                                  made->m_name, 0);
        const GLenum status = gl.glCheckFramebufferStatus(GL_FRAMEBUFFER);
        // Binding the framebuffer above displaced the current target's, so it is restored before
        // the status decides the result, even on failure.
        BindTarget();
        if (status != GL_FRAMEBUFFER_COMPLETE)
            return GPUERR_NOTAVAILABLE;
    }
    texture = made;
    return GPU_OK;
}

GpuResult GpuDevice::CreateVertexBuffer(int32_t length, uint32_t, uint32_t fvf,
                                        std::shared_ptr<GpuVertexBuffer>& buffer)
{
    buffer.reset();
    // The length must lie between 1 and 1 << 24 (16,777,216) bytes. The usage argument is ignored,
    // and the fvf is stored without being checked.
    if (length < 1 || length > (1 << 24))
        return GPUERR_INVALIDCALL;
    buffer.reset(new GpuVertexBuffer(m_context, length, fvf));
    return GPU_OK;
}

GpuResult GpuDevice::CreateOffscreenPlainSurface(int32_t width, int32_t height, GpuFormat format,
                                                 std::shared_ptr<GpuOffscreenSurface>& surface)
{
    surface.reset();
    // These surfaces live only in memory, at 4 bytes per pixel, as destinations for
    // GetRenderTargetData; no GL object is made.
    if (width < 1 || height < 1 || (format != GPUFMT_X8R8G8B8 && format != GPUFMT_A8R8G8B8))
        return GPUERR_INVALIDCALL;
    if (TooLarge(width, height, 4))
        return GPUERR_OUTOFVIDEOMEMORY;
    std::shared_ptr<GpuOffscreenSurface> made(new GpuOffscreenSurface(width, height, format));
    try {
        made->m_pixels.assign(size_t(width) * size_t(height) * 4, 0);
    } catch (const std::bad_alloc&) {
        return GPUERR_OUTOFVIDEOMEMORY;
    }
    surface = made;
    return GPU_OK;
}

GpuResult GpuDevice::GetRenderTarget(int32_t index, std::shared_ptr<GpuSurface>& surface)
{
    surface.reset();
    // Only render target 0 exists.
    if (index != 0 || !m_renderTarget)
        return GPUERR_INVALIDCALL;
    surface = m_renderTarget;
    return GPU_OK;
}

GpuResult GpuDevice::SetRenderTarget(int32_t index, std::shared_ptr<GpuSurface> surface)
{
    // Only render-target surfaces of this device's context are accepted.
    if (index != 0 || !surface || !surface->IsRenderTarget() ||
        surface->m_texture->m_context != m_context)
        return GPUERR_INVALIDCALL;
    m_renderTarget = std::move(surface);
    // The target is recorded even when activation fails; its framebuffer is then bound by a later
    // BindTarget.
    if (!m_context->Activate())
        BindTarget();
    return GPU_OK;
}

void GpuDevice::BindTarget()
{
    if (!m_renderTarget)
        return;
    const GlFunctions& gl = m_context->gl;
    const GpuTexture& target = *m_renderTarget->m_texture;
    gl.glBindFramebuffer(GL_FRAMEBUFFER, target.m_framebuffer);
    // The viewport covers the whole target, so positions map across all of it.
    gl.glViewport(0, 0, target.GetWidth(), target.GetHeight());
}

GpuResult GpuDevice::GetRenderTargetData(GpuSurface& renderTarget,
                                         GpuOffscreenSurface& destination)
{
    // The destination must have the target's exact size, because the rows are read straight into
    // its pixels.
    if (!renderTarget.IsRenderTarget() || renderTarget.m_texture->m_context != m_context ||
        renderTarget.GetWidth() != destination.GetWidth() ||
        renderTarget.GetHeight() != destination.GetHeight())
        return GPUERR_INVALIDCALL;
    // A simulated read-back failure is checked before loss, so it is reported even on a lost
    // device.
    if (GetGpuSimulation().failReadback)
        return GPUERR_DRIVERINTERNALERROR;
    if (m_lost)
        return GPUERR_DEVICELOST;
    if (m_context->Activate())
        return GPUERR_INVALIDCALL;
    const GlFunctions& gl = m_context->gl;
    while (gl.glGetError() != GL_NO_ERROR) {
    }
    gl.glBindFramebuffer(GL_FRAMEBUFFER, renderTarget.m_texture->m_framebuffer);
    // With 4 bytes per pixel and an alignment of 4, rows are packed without padding at any width,
    // matching m_pixels.
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // Rows come out from y = 0 upward. Targets keep their first row at y = 0, so the copy needs no
    // flip.
    gl.glReadPixels(0, 0, destination.GetWidth(), destination.GetHeight(), GL_BGRA,
                    GL_UNSIGNED_BYTE, destination.m_pixels.data());
    const GLenum error = gl.glGetError();
    BindTarget();
    return error == GL_NO_ERROR ? GPU_OK : GPUERR_DRIVERINTERNALERROR;
}

GpuResult GpuDevice::SetTexture(int32_t stage, std::shared_ptr<GpuTexture> texture)
{
    if (stage < 0 || stage >= GPU_TEXTURE_STAGES ||
        (texture && texture->m_context != m_context))
        return GPUERR_INVALIDCALL;
    m_textures[stage] = std::move(texture);
    return GPU_OK;
}

GpuResult GpuDevice::SetTextureStageState(int32_t stage, GpuTextureStageState state,
                                          uint32_t value)
{
    if (stage < 0 || stage >= GPU_TEXTURE_STAGES || !ValidStageState(state) ||
        !ValidStageValue(state, value))
        return GPUERR_INVALIDCALL;
    // Values are stored even for stages behind a disabled one; PrepareDraw decides what takes
    // effect.
    m_stages[stage].values[state] = value;
    return GPU_OK;
}

GpuResult GpuDevice::GetTextureStageState(int32_t stage, GpuTextureStageState state,
                                          uint32_t& value) const
{
    if (stage < 0 || stage >= GPU_TEXTURE_STAGES || !ValidStageState(state))
        return GPUERR_INVALIDCALL;
    value = m_stages[stage].values[state];
    return GPU_OK;
}

GpuResult GpuDevice::SetSamplerState(int32_t sampler, GpuSamplerState state, uint32_t value)
{
    const int32_t index = SamplerIndex(state);
    if (sampler < 0 || sampler >= GPU_TEXTURE_STAGES || index < 0)
        return GPUERR_INVALIDCALL;
    // Columns 2 and 3 take POINT or LINEAR; columns 0 and 1 take CLAMP or WRAP.
    const bool filter = index >= 2;
    if (filter ? value != GPUTEXF_POINT && value != GPUTEXF_LINEAR
               : value != GPUTADDRESS_CLAMP && value != GPUTADDRESS_WRAP)
        return GPUERR_INVALIDCALL;
    m_samplers[sampler][index] = value;
    return GPU_OK;
}

GpuResult GpuDevice::GetSamplerState(int32_t sampler, GpuSamplerState state,
                                     uint32_t& value) const
{
    const int32_t index = SamplerIndex(state);
    if (sampler < 0 || sampler >= GPU_TEXTURE_STAGES || index < 0)
        return GPUERR_INVALIDCALL;
    value = m_samplers[sampler][index];
    return GPU_OK;
}

GpuResult GpuDevice::SetRenderState(GpuRenderState state, uint32_t value)
{
    switch (state) {
    // Any nonzero value turns blending on; GetRenderState then reads it back as 1.
    case GPURS_ALPHABLENDENABLE: m_blend = value != 0; return GPU_OK;
    case GPURS_SRCBLEND:
        if (!ValidBlend(value))
            return GPUERR_INVALIDCALL;
        m_srcBlend = value;
        return GPU_OK;
    case GPURS_DESTBLEND:
        if (!ValidBlend(value))
            return GPUERR_INVALIDCALL;
        m_destBlend = value;
        return GPU_OK;
    case GPURS_CULLMODE:
        if (value != GPUCULL_NONE && value != GPUCULL_CW && value != GPUCULL_CCW)
            return GPUERR_INVALIDCALL;
        m_cull = value;
        return GPU_OK;
    // Any 32-bit value is stored; it reaches the program through UseProgram.
    case GPURS_TEXTUREFACTOR: m_textureFactor = value; return GPU_OK;
    default: return GPUERR_INVALIDCALL;
    }
}

GpuResult GpuDevice::GetRenderState(GpuRenderState state, uint32_t& value) const
{
    switch (state) {
    case GPURS_ALPHABLENDENABLE: value = m_blend ? 1 : 0; return GPU_OK;
    case GPURS_SRCBLEND: value = m_srcBlend; return GPU_OK;
    case GPURS_DESTBLEND: value = m_destBlend; return GPU_OK;
    case GPURS_CULLMODE: value = m_cull; return GPU_OK;
    case GPURS_TEXTUREFACTOR: value = m_textureFactor; return GPU_OK;
    default: return GPUERR_INVALIDCALL;
    }
}

GpuResult GpuDevice::SetFVF(uint32_t fvf)
{
    // Only formats that VertexSize can lay out are stored, so draws can trust m_fvf to have a
    // size.
    if (VertexSize(fvf) == 0)
        return GPUERR_INVALIDCALL;
    m_fvf = fvf;
    return GPU_OK;
}

GpuResult GpuDevice::SetStreamSource(int32_t stream, std::shared_ptr<GpuVertexBuffer> buffer,
                                     int32_t offset, int32_t stride)
{
    // Only stream 0 exists, and a null buffer unsets it. The offset and stride are checked against
    // the buffer's length at each DrawPrimitive.
    if (stream != 0 || offset < 0 || stride < 0 || (buffer && buffer->m_context != m_context))
        return GPUERR_INVALIDCALL;
    m_stream = std::move(buffer);
    m_streamOffset = offset;
    m_streamStride = stride;
    return GPU_OK;
}

bool GpuDevice::UsesTexture(int32_t stage) const
{
    // The stages form a chain that ends at the first disabled colour operation, so a stage at or
    // after that point samples nothing.
    for (int32_t s = 0; s <= stage; ++s)
        if (m_stages[s].values[GPUTSS_COLOROP] == GPUTOP_DISABLE)
            return false;
    const uint32_t* v = m_stages[stage].values;
    const auto reads = [](uint32_t op, uint32_t arg1, uint32_t arg2) {
        if (op == GPUTOP_DISABLE)
            return false;
        if (op == GPUTOP_SELECTARG1)
            return arg1 == GPUTA_TEXTURE;
        if (op == GPUTOP_SELECTARG2)
            return arg2 == GPUTA_TEXTURE;
        // MODULATE, ADD and BLENDCURRENTALPHA read both arguments. For example, a colour
        // SELECTARG2 of CURRENT with an alpha SELECTARG1 of TEXTURE still needs the texture.
        return arg1 == GPUTA_TEXTURE || arg2 == GPUTA_TEXTURE;
    };
    return reads(v[GPUTSS_COLOROP], v[GPUTSS_COLORARG1], v[GPUTSS_COLORARG2]) ||
           reads(v[GPUTSS_ALPHAOP], v[GPUTSS_ALPHAARG1], v[GPUTSS_ALPHAARG2]);
}

bool GpuDevice::PrepareDraw(uint32_t fvf)
{
    if (!m_renderTarget || VertexSize(fvf) == 0 || m_context->Activate())
        return true;
    const GlFunctions& gl = m_context->gl;
    GpuContext::StageSetup stages[GPU_TEXTURE_STAGES];
    for (int32_t s = 0; s < GPU_TEXTURE_STAGES; ++s) {
        const uint32_t* v = m_stages[s].values;
        GpuContext::StageSetup& stage = stages[s];
        // A stage behind a disabled one is itself disabled, the same rule UsesTexture follows. Its
        // alpha operation is passed on unchanged.
        const bool enabled = s == 0 || stages[s - 1].color[0] != GPUTOP_DISABLE;
        stage.color[0] = enabled ? v[GPUTSS_COLOROP] : GPUTOP_DISABLE;
        stage.color[1] = v[GPUTSS_COLORARG1];
        stage.color[2] = v[GPUTSS_COLORARG2];
        stage.alpha[0] = v[GPUTSS_ALPHAOP];
        stage.alpha[1] = v[GPUTSS_ALPHAARG1];
        stage.alpha[2] = v[GPUTSS_ALPHAARG2];
        gl.glActiveTexture(GL_TEXTURE0 + GLenum(s));
        GpuTexture* texture = UsesTexture(s) ? m_textures[s].get() : nullptr;
        // A texture that is also the render target is not sampled: that would read and write
        // the same texels in one draw.
        if (texture && texture == m_renderTarget->m_texture.get())
            texture = nullptr;
        stage.format = texture ? texture->GetFormat() : GPUFMT_UNKNOWN;
        // Binding 0 on unused units keeps a texture from an earlier draw from staying bound there.
        gl.glBindTexture(GL_TEXTURE_2D, texture ? texture->m_name : 0);
        if (!texture)
            continue;
        // The texture is uploaded before the program samples it.
        texture->UploadIfChanged();
        static const GLenum kParameter[4] = {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T,
                                             GL_TEXTURE_MAG_FILTER, GL_TEXTURE_MIN_FILTER};
        // GL keeps these parameters on the texture object, not on the unit, so m_applied sits on
        // the texture. A texture used with different sampler states in turn is set again at each
        // change.
        for (int32_t i = 0; i < 4; ++i) {
            const uint32_t value = m_samplers[s][i];
            if (texture->m_applied[i] == value)
                continue;
            GLint glValue;
            if (i < 2)
                glValue = value == GPUTADDRESS_WRAP ? GL_REPEAT : GL_CLAMP_TO_EDGE;
            else
                glValue = value == GPUTEXF_LINEAR ? GL_LINEAR : GL_NEAREST;
            gl.glTexParameteri(GL_TEXTURE_2D, kParameter[i], glValue);
            texture->m_applied[i] = value;
        }
    }
    const GpuTexture& target = *m_renderTarget->m_texture;
    // The program is looked up by stage setup and given the target size and the texture factor.
    if (m_context->UseProgram(stages, target.GetWidth(), target.GetHeight(), m_textureFactor))
        return true;
    if (m_blend) {
        gl.glEnable(GL_BLEND);
        gl.glBlendFunc(BlendFactor(m_srcBlend), BlendFactor(m_destBlend));
    } else {
        gl.glDisable(GL_BLEND);
    }
    // Targets keep their first row at y = 0 in GL as well, so a triangle that turns clockwise
    // on the y-down target turns counter-clockwise in GL's terms: GL's front face.
    if (m_cull == GPUCULL_NONE) {
        gl.glDisable(GL_CULL_FACE);
    } else {
        gl.glEnable(GL_CULL_FACE);
        gl.glFrontFace(GL_CCW);
        // CULL_CCW maps to GL_BACK: it removes triangles that turn counter-clockwise on the target
        // and keeps the clockwise ones, per the comment above.
        gl.glCullFace(m_cull == GPUCULL_CCW ? GL_BACK : GL_FRONT);
    }
    gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    return false;
}

bool GpuDevice::SetAttributes(uint32_t fvf, int32_t stride, uintptr_t base)
{
    // A stride shorter than the vertex is refused. Offsets are relative to the buffer bound for
    // the draw, not to a client pointer.
    const int32_t size = VertexSize(fvf);
    if (size == 0 || stride < size)
        return true;
    const GlFunctions& gl = m_context->gl;
    uintptr_t offset = base;
    gl.glEnableVertexAttribArray(GpuContext::ATTRIB_POSITION);
    // The position is four floats at the start of the vertex. In a 28-byte XYZRHW|DIFFUSE|TEX1
    // vertex, the diffuse colour then starts at 16 and the coordinates at 20.
    gl.glVertexAttribPointer(GpuContext::ATTRIB_POSITION, 4, GL_FLOAT, GL_FALSE, stride,
                             reinterpret_cast<const void*>(offset));
    offset += 16;
    if (fvf & GPUFVF_DIFFUSE) {
        gl.glEnableVertexAttribArray(GpuContext::ATTRIB_DIFFUSE);
        gl.glVertexAttribPointer(GpuContext::ATTRIB_DIFFUSE, 4, GL_UNSIGNED_BYTE, GL_TRUE,
                                 stride, reinterpret_cast<const void*>(offset));
        offset += 4;
    } else {
        gl.glDisableVertexAttribArray(GpuContext::ATTRIB_DIFFUSE);
        // Without a diffuse colour the attribute is constant opaque white, so modulating with it
        // leaves the texture's colour unchanged.
        gl.glVertexAttrib4f(GpuContext::ATTRIB_DIFFUSE, 1.0f, 1.0f, 1.0f, 1.0f);
    }
    const int32_t sets = (fvf & GPUFVF_TEX2) ? 2 : ((fvf & GPUFVF_TEX1) ? 1 : 0);
    for (int32_t i = 0; i < 2; ++i) {
        const GLuint location = GpuContext::ATTRIB_TEX0 + GLuint(i);
        if (i < sets) {
            gl.glEnableVertexAttribArray(location);
            gl.glVertexAttribPointer(location, 2, GL_FLOAT, GL_FALSE, stride,
                                     reinterpret_cast<const void*>(offset));
            offset += 8;
        } else {
            gl.glDisableVertexAttribArray(location);
            // Coordinate sets the format lacks are held constant at (0, 0, 0, 1).
            gl.glVertexAttrib4f(location, 0.0f, 0.0f, 0.0f, 1.0f);
        }
    }
    return false;
}

GpuResult GpuDevice::DrawPrimitiveUP(GpuPrimitiveType type, int32_t count, const void* vertices,
                                     int32_t stride)
{
    // Only triangle fans are drawn, and count is the number of triangles: a fan of 3 triangles
    // uses 5 vertices. Checks run before the loss check, so a bad call fails even on a lost
    // device.
    if (type != GPUPT_TRIANGLEFAN || count < 1 || count > 65536 || !vertices || !m_inScene)
        return GPUERR_INVALIDCALL;
    if (m_lost)
        return GPU_OK;
    if (stride < VertexSize(m_fvf) || PrepareDraw(m_fvf))
        return GPUERR_INVALIDCALL;
    const GlFunctions& gl = m_context->gl;
    const int32_t vertexCount = count + 2;
    // The vertices are copied into the context's stream buffer. The returned byte offset becomes
    // the attribute base.
    const uintptr_t offset = m_context->Stream(vertices, int64_t(vertexCount) * stride);
    SetAttributes(m_fvf, stride, offset);
    gl.glDrawArrays(GL_TRIANGLE_FAN, 0, vertexCount);
    return GPU_OK;
}

GpuResult GpuDevice::DrawPrimitive(GpuPrimitiveType type, int32_t start, int32_t count)
{
    if (type != GPUPT_TRIANGLEFAN || count < 1 || count > 65536 || start < 0 || !m_inScene ||
        !m_stream || m_streamStride < VertexSize(m_fvf))
        return GPUERR_INVALIDCALL;
    // The end is computed in 64 bits. For example, offset 0, start 10, count 4 and stride 28 end
    // at (10 + 4 + 2) * 28 = 448 bytes, which must fit within the buffer's length.
    const int64_t end =
        int64_t(m_streamOffset) + (int64_t(start) + count + 2) * int64_t(m_streamStride);
    if (end > m_stream->GetLength())
        return GPUERR_INVALIDCALL;
    if (m_lost)
        return GPU_OK;
    if (PrepareDraw(m_fvf))
        return GPUERR_INVALIDCALL;
    // Bind comes before SetAttributes because glVertexAttribPointer takes its offsets relative to
    // the buffer bound at that call. glDrawArrays then skips start vertices from m_streamOffset.
    m_stream->Bind();
    SetAttributes(m_fvf, m_streamStride, uintptr_t(m_streamOffset));
    m_context->gl.glDrawArrays(GL_TRIANGLE_FAN, start, count + 2);
    return GPU_OK;
}

} // namespace vordane::platform
