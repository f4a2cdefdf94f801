/*
 * Draws a layer's image as one textured quad on the GPU device. QuadOf cuts the clip rectangle to
 * the image, and DrawSelf turns the four corners into pre-transformed vertices through the world
 * matrix. DrawSelf then sets the texture stages and blend factors for the layer mode and sends the
 * quad either from memory or through the layer's own vertex buffer. Both vertex arrays persist
 * between draws: the masked ones get their second texture coordinates only when a mask is drawn,
 * and their first-stage fields are copied from the plain ones just before use. CoversOpaquelySelf
 * reuses the same quad geometry to decide whether an opaque draw fills a pixel area, and colour
 * keying rewrites the image's alpha in place on the first draw after the key changes.
 */
#include "classes/native/gpu/CGpuLayer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "classes/common/graphics/CFrameChanges.h"
#include "classes/native/gpu/CGpuRenderer.h"
#include "classes/native/gpu/CGpuSurface.h"
#include "platform/gpu/GpuDevice.h"
#include "platform/gpu/GpuVertexBuffer.h"

namespace vordane {

using namespace platform;

namespace {

// Pre-transformed position, one diffuse colour and one texture coordinate pair; used for unmasked
// draws and declared for the vertex buffer.
constexpr uint32_t kPlainFvf = GPUFVF_XYZRHW | GPUFVF_DIFFUSE | GPUFVF_TEX1;
// The same layout with two coordinate pairs, used whenever texture stage 1 samples or blends (a
// mask, or the multiply and screen second stage).
constexpr uint32_t kMaskedFvf = GPUFVF_XYZRHW | GPUFVF_DIFFUSE | GPUFVF_TEX2;

// Layer coordinates and texel range of what is drawn: the clip rectangle cut to the image
// (texels outside the image are never shown), or the whole image.
struct Quad {
    float left, top, right, bottom;  // in layer pixels
    int32_t x0, y0, x1, y1;          // image pixels, x1 and y1 exclusive
};

// False when nothing is left to draw. Without a clip of positive size the whole image is taken
// with origin 0,0. Example: a 100x80 image with clip at (-10, 5), size 50x200, gives texels x
// 0..40 and y 5..80, and layer coordinates left 10, top 0, right 50, bottom 75, since layer
// coordinates are measured from the clip origin.
bool QuadOf(const ISurface& image, const CRect& clip, Quad& quad)
{
    // 64-bit, so that origin plus clip width cannot overflow before the comparison.
    int64_t x0 = 0, y0 = 0, x1 = image.GetWidth(), y1 = image.GetHeight();
    int64_t originX = 0, originY = 0;
    if (clip.GetWidth() > 0 && clip.GetHeight() > 0) {
        originX = clip.GetX();
        originY = clip.GetY();
        x0 = std::max<int64_t>(0, originX);
        y0 = std::max<int64_t>(0, originY);
        x1 = std::min<int64_t>(x1, originX + clip.GetWidth());
        y1 = std::min<int64_t>(y1, originY + clip.GetHeight());
    }
    // Covers a clip lying wholly outside the image as well as an image of zero width or height.
    if (x1 <= x0 || y1 <= y0)
        return false;
    quad = Quad{float(x0 - originX), float(y0 - originY), float(x1 - originX),
                float(y1 - originY), int32_t(x0), int32_t(y0), int32_t(x1), int32_t(y1)};
    return true;
}

// Alpha 0 where the pixel's colour is the key, 255 elsewhere. Only 4-byte pixels carry alpha.
void ApplyColorKey(ISurface& image, uint32_t key)
{
    if (image.GetBytesPerPixel() != 4)
        return;
    // A writing lock, so that the rewritten alpha reaches the texture when the surface is
    // unlocked.
    image.Lock();
    const int32_t width = image.GetWidth();
    for (int32_t y = 0; y < image.GetHeight(); ++y) {
        uint8_t* row = image.GetLine(y);
        // A null row (no rows were given by the lock) ends the pass early.
        if (!row)
            break;
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* p = row + size_t(x) * 4;
            // Bytes 0 to 2 form the colour with byte 0 lowest, and the key's top byte is masked
            // off. Example: key 0x00FF00FF matches pixel bytes FF 00 FF.
            const uint32_t colour = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
            p[3] = colour == (key & 0xFFFFFFu) ? 0 : 0xFF;
        }
    }
    image.Unlock();
}

} // namespace

// The base is initialised first, so it receives the renderer before the member takes it by move.
// Drawing starts from memory, with no vertex buffer.
CGpuLayer::CGpuLayer(std::shared_ptr<CGpuRenderer> renderer)
    : CLayer(renderer),
      m_gpuRenderer(std::move(renderer)),
      m_zeroDepth(true),
      m_drawFromMemory(true)
{
    // The device may still be null here; DrawSelf and SwitchVertexBuffer ask the renderer again
    // later.
    if (m_gpuRenderer)
        m_device = m_gpuRenderer->GetDevice();
    // rhw is set to 1 once; DrawSelf writes it again each draw and the masked copies take it from
    // the plain vertices.
    std::memset(m_vertices, 0, sizeof m_vertices);
    std::memset(m_maskedVertices, 0, sizeof m_maskedVertices);
    for (int i = 0; i < 4; ++i) {
        m_vertices[i].rhw = 1.0f;
        m_maskedVertices[i].rhw = 1.0f;
    }
}

CGpuLayer::~CGpuLayer() = default;

IDisplayObject* CGpuLayer::Clone(bool copyState)
{
    CGpuLayer* copy = new CGpuLayer(m_gpuRenderer);
    // Without copyState the copy is a fresh layer on the same renderer, drawing from memory.
    if (!copyState)
        return copy;
    copy->CopyLayerState(*this);
    copy->m_device = m_device;
    std::memcpy(copy->m_vertices, m_vertices, sizeof m_vertices);
    std::memcpy(copy->m_maskedVertices, m_maskedVertices, sizeof m_maskedVertices);
    copy->m_zeroDepth = m_zeroDepth;
    // A vertex buffer is never shared: a copy that draws through one gets its own.
    if (!m_drawFromMemory)
        copy->SwitchVertexBuffer();
    return copy;
}

void CGpuLayer::SetMask(std::shared_ptr<ISurface> mask)
{
    // Removing a mask marks a frame change only when one was set, but always flags the image
    // dirty.
    if (!mask) {
        if (m_mask)
            CFrameChanges::Mark();
        m_mask.reset();
        m_dirtyFlags |= DIRTY_IMAGE;
        return;
    }
    // A new mask is taken only for a 24- or 32-bit image and an 8- or 32-bit mask of the same
    // size; any other case returns and keeps the current mask.
    if (!m_image)
        return;
    const ISurface::PIXEL_BITS bits = m_image->GetPixelBits();
    const ISurface::PIXEL_BITS maskBits = mask->GetPixelBits();
    if (bits != ISurface::PIXEL_BITS_24 && bits != ISurface::PIXEL_BITS_32)
        return;
    if ((maskBits != ISurface::PIXEL_BITS_8 && maskBits != ISurface::PIXEL_BITS_32) ||
        mask->GetWidth() != m_image->GetWidth() || mask->GetHeight() != m_image->GetHeight())
        return;
    CFrameChanges::Mark();
    m_mask = std::move(mask);
    m_dirtyFlags |= DIRTY_IMAGE;
}

void CGpuLayer::UpdateRenderCache(const CMatrix2D&, int32_t, bool) {}

bool CGpuLayer::IsZeroDepth() const { return m_zeroDepth; }

void CGpuLayer::SetZeroDepth(bool zeroDepth) { m_zeroDepth = zeroDepth; }

void CGpuLayer::SwitchVertexBuffer()
{
    // The second call drops the buffer and goes back to drawing from memory.
    if (!m_drawFromMemory) {
        m_vertexBuffer.reset();
        m_drawFromMemory = true;
        return;
    }
    if (!m_device && m_gpuRenderer)
        m_device = m_gpuRenderer->GetDevice();
    // Without a device, or when creation fails below, the layer keeps drawing from memory.
    if (!m_device)
        return;
    // Room for the larger, masked vertices, which the same buffer carries when a mask is drawn.
    std::shared_ptr<GpuVertexBuffer> buffer;
    // The format actually used on each draw is set by SetFVF in DrawSelf.
    if (GpuFailed(m_device->CreateVertexBuffer(int32_t(sizeof m_maskedVertices),
                                               GPUUSAGE_WRITEONLY, kPlainFvf, buffer)))
        return;
    m_vertexBuffer = buffer;
    m_drawFromMemory = false;
}

bool CGpuLayer::CoversOpaquelySelf(const CMatrix2D& world, float opacity, const IRect& area)
{
    auto* image = dynamic_cast<CGpuSurface*>(m_image.get());
    // These are the conditions under which DrawSelf draws with blending off (opacity rounding to
    // 255, normal mode, 24-bit image, no mask), plus no rotation or shear (b and c zero), so the
    // quad stays an axis-aligned rectangle.
    if (!image || !image->GetTexture() || !(m_device || (m_gpuRenderer && m_gpuRenderer->GetDevice())) || m_mask ||
        m_layerMode != LAYERMODE_NORMAL || image->GetPixelBits() != ISurface::PIXEL_BITS_24 ||
        std::floor(opacity + 0.5f) < 255.0f || world.b != 0.0f || world.c != 0.0f)
        return false;
    Quad quad;
    if (!QuadOf(*image, m_clipRect, quad))
        return false;
    float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
    // Two opposite corners are enough when only scale and translation remain; the min and max
    // below handle a negative scale.
    world.Transform(quad.left, quad.top, x0, y0);
    world.Transform(quad.right, quad.bottom, x1, y1);
    // Pixel centres at least this far inside the edges, whatever the rasteriser's sub-pixel
    // rounding of the vertices.
    constexpr double kMargin = 1.0 / 64.0;
    const double left = std::min(x0, x1);
    const double right = std::max(x0, x1);
    const double top = std::min(y0, y1);
    const double bottom = std::max(y0, y1);
    // An empty area never counts as covered. Example: a left edge at 10.0 covers the pixel column
    // at x 10, since 10.0 <= 10 + 0.5 - 1/64 = 10.484, while a left edge at 10.49 does not.
    return area.GetWidth() > 0 && area.GetHeight() > 0 && left <= area.GetX() + 0.5 - kMargin &&
        top <= area.GetY() + 0.5 - kMargin && right >= double(area.GetRight()) + 0.5 + kMargin &&
        bottom >= double(area.GetBottom()) + 0.5 + kMargin;
}

void CGpuLayer::DrawSelf(const CMatrix2D& world, float opacity, int32_t dirtyFlags)
{
    if (!m_image)
        return;
    // Fetched lazily, for a layer made before the renderer had a device.
    if (!m_device && m_gpuRenderer)
        m_device = m_gpuRenderer->GetDevice();
    auto* image = dynamic_cast<CGpuSurface*>(m_image.get());
    if (!m_device || !image || !image->GetTexture())
        return;
    GpuDevice& device = *m_device;

    // The request is read from the parameter but cleared in the member, so the image is rewritten
    // once per key change, and only in colour-key mode.
    if ((dirtyFlags & DIRTY_COLORKEY) && m_layerMode == LAYERMODE_COLORKEY) {
        ApplyColorKey(*image, uint32_t(m_colorKey));
        m_dirtyFlags &= ~DIRTY_COLORKEY;
        // Layers sharing the image that were drawn before this one show it keyed next frame.
        CFrameChanges::MarkNextFrame();
    }

    Quad quad;
    if (!QuadOf(*image, m_clipRect, quad))
        return;
    // The texture can be larger than the image because of power-of-two padding, so coordinates are
    // divided by the texture size. Example: x1 100 in a 128-wide texture gives u 0.78125.
    const float tw = float(image->GetTextureWidth());
    const float th = float(image->GetTextureHeight());
    // Corners run top-left, top-right, bottom-right, bottom-left, the order of the two-triangle
    // fan drawn at the end.
    const float u[4] = {quad.x0 / tw, quad.x1 / tw, quad.x1 / tw, quad.x0 / tw};
    const float v[4] = {quad.y0 / th, quad.y0 / th, quad.y1 / th, quad.y1 / th};
    const float px[4] = {quad.left, quad.right, quad.right, quad.left};
    const float py[4] = {quad.top, quad.top, quad.bottom, quad.bottom};

    auto* mask = dynamic_cast<CGpuSurface*>(m_mask.get());
    // A mask without a texture, for instance one released when the device was lost, is drawn as no
    // mask.
    if (mask && !mask->GetTexture())
        mask = nullptr;
    if (mask) {
        const float mw = float(mask->GetTextureWidth());
        const float mh = float(mask->GetTextureHeight());
        const float mu[4] = {quad.x0 / mw, quad.x1 / mw, quad.x1 / mw, quad.x0 / mw};
        const float mv[4] = {quad.y0 / mh, quad.y0 / mh, quad.y1 / mh, quad.y1 / mh};
        for (int i = 0; i < 4; ++i) {
            m_maskedVertices[i].u1 = mu[i];
            m_maskedVertices[i].v1 = mv[i];
        }
    }

    // Opacity above 255 (alpha is not clamped) draws as opaque, as the software layer does.
    const float rounded = std::floor(opacity + 0.5f);
    // Example: opacity 127.6 rounds to 128, -3 gives 0, and 300 gives 255.
    const uint32_t a = rounded >= 255.0f ? 255u : (rounded > 0.0f ? uint32_t(rounded) : 0u);
    // White diffuse leaves the texture colour as it is and carries only the opacity in its alpha.
    const uint32_t diffuse = a << 24 | 0xFFFFFFu;
    const float z = m_zeroDepth ? 0.0f : 1.0f;
    // Target pixels are [i, i + 1) wide here: no half-pixel shift of the vertices.
    for (int i = 0; i < 4; ++i) {
        GpuVertexTex1& vertex = m_vertices[i];
        world.Transform(px[i], py[i], vertex.x, vertex.y);
        vertex.z = z;
        vertex.rhw = 1.0f;
        vertex.diffuse = diffuse;
        vertex.u = u[i];
        vertex.v = v[i];
    }

    device.SetTexture(0, image->GetTexture());
    const bool image24 = image->GetPixelBits() == ISurface::PIXEL_BITS_24;
    // Fully opaque plain draws switch blending off. Otherwise stage 0 alpha is the texture's alone
    // at full opacity, or the texture's times the diffuse opacity.
    if (a == 255 && m_layerMode == LAYERMODE_NORMAL && image24 && !mask) {
        device.SetRenderState(GPURS_ALPHABLENDENABLE, 0);
    } else {
        device.SetRenderState(GPURS_ALPHABLENDENABLE, 1);
        device.SetTextureStageState(0, GPUTSS_ALPHAOP,
                                    a == 255 ? GPUTOP_SELECTARG1 : GPUTOP_MODULATE);
    }

    bool masked = false;
    // Stage 1 adds the mask texel's colour to stage 0's result and multiplies their alphas, so the
    // mask's alpha scales the image's.
    if (mask) {
        device.SetTexture(1, mask->GetTexture());
        device.SetTextureStageState(1, GPUTSS_COLORARG1, GPUTA_TEXTURE);
        device.SetTextureStageState(1, GPUTSS_COLORARG2, GPUTA_CURRENT);
        device.SetTextureStageState(1, GPUTSS_COLOROP, GPUTOP_ADD);
        device.SetTextureStageState(1, GPUTSS_ALPHAOP, GPUTOP_MODULATE);
        masked = true;
    } else {
        // Stage 1 is switched off explicitly so that states left by an earlier masked draw do not
        // apply.
        device.SetTextureStageState(1, GPUTSS_COLOROP, GPUTOP_DISABLE);
        device.SetTextureStageState(1, GPUTSS_ALPHAOP, GPUTOP_DISABLE);
    }

    // Point sampling keeps untransformed images pixel for pixel; linear filtering smooths scaled
    // or turned ones.
    const uint32_t filter = world.IsTransformed() ? GPUTEXF_LINEAR : GPUTEXF_POINT;
    device.SetSamplerState(0, GPUSAMP_MAGFILTER, filter);
    device.SetSamplerState(0, GPUSAMP_MINFILTER, filter);
    // A mirroring transform (negative determinant) turns the quad's winding around; such quads
    // are drawn without culling. Deciding by the determinant and not by the signs of a and d
    // keeps mirrored layers turned by 90 or 270 degrees (a = d = 0) from being culled away.
    const float determinant = world.a * world.d - world.b * world.c;
    device.SetRenderState(GPURS_CULLMODE, determinant < 0.0f ? GPUCULL_NONE : GPUCULL_CCW);
    // Clamping keeps linear filtering at an edge from sampling texels of the opposite edge.
    device.SetSamplerState(0, GPUSAMP_ADDRESSU, GPUTADDRESS_CLAMP);
    device.SetSamplerState(0, GPUSAMP_ADDRESSV, GPUTADDRESS_CLAMP);

    uint32_t neutral = 0;
    bool secondStage = false;
    // Add adds the source, weighted by its alpha, to the target; multiply multiplies the target by
    // the source colour; screen computes target + source x (1 - target). Other modes keep the
    // blend factors the device already has.
    switch (m_layerMode) {
    case LAYERMODE_NORMAL:
    case LAYERMODE_COLORKEY:
        device.SetRenderState(GPURS_SRCBLEND, GPUBLEND_SRCALPHA);
        device.SetRenderState(GPURS_DESTBLEND, GPUBLEND_INVSRCALPHA);
        break;
    case LAYERMODE_ADD:
        device.SetRenderState(GPURS_SRCBLEND, GPUBLEND_SRCALPHA);
        device.SetRenderState(GPURS_DESTBLEND, GPUBLEND_ONE);
        break;
    case LAYERMODE_MULTIPLY:
        device.SetRenderState(GPURS_SRCBLEND, GPUBLEND_ZERO);
        device.SetRenderState(GPURS_DESTBLEND, GPUBLEND_SRCCOLOR);
        neutral = 0xFFFFFFFFu;
        // The second stage is only needed when alpha is not 255 everywhere; a 24-bit image at full
        // opacity needs none.
        secondStage = a < 255 || !image24;
        break;
    case LAYERMODE_SCREEN:
        device.SetRenderState(GPURS_SRCBLEND, GPUBLEND_INVDESTCOLOR);
        device.SetRenderState(GPURS_DESTBLEND, GPUBLEND_ONE);
        neutral = 0xFF000000u;
        secondStage = a < 255 || !image24;
        break;
    default:
        break;
    }
    if (secondStage) {
        // Alpha blends the colour toward the mode's neutral colour, as the blend factors of
        // these two modes read no alpha of their own.
        device.SetRenderState(GPURS_TEXTUREFACTOR, neutral);
        // BLENDCURRENTALPHA gives colour x alpha + factor x (1 - alpha). Example: a texel at alpha
        // 0 in multiply mode becomes white, which leaves the target unchanged.
        device.SetTextureStageState(1, GPUTSS_COLORARG1, GPUTA_CURRENT);
        device.SetTextureStageState(1, GPUTSS_COLORARG2, GPUTA_TFACTOR);
        device.SetTextureStageState(1, GPUTSS_COLOROP, GPUTOP_BLENDCURRENTALPHA);
        device.SetTextureStageState(1, GPUTSS_ALPHAOP, GPUTOP_SELECTARG2);
        masked = true;
    }

    // Both stage 1 cases use the two-coordinate layout, so the shared fields are copied over; the
    // mask coordinates were already written above.
    if (masked) {
        for (int i = 0; i < 4; ++i) {
            GpuVertexTex2& target = m_maskedVertices[i];
            const GpuVertexTex1& source = m_vertices[i];
            target.x = source.x;
            target.y = source.y;
            target.z = source.z;
            target.rhw = source.rhw;
            target.diffuse = source.diffuse;
            target.u0 = source.u;
            target.v0 = source.v;
        }
    }
    const uint32_t fvf = masked ? kMaskedFvf : kPlainFvf;
    const int32_t stride = masked ? int32_t(sizeof(GpuVertexTex2)) : int32_t(sizeof(GpuVertexTex1));
    const void* vertices = masked ? static_cast<const void*>(m_maskedVertices)
                                  : static_cast<const void*>(m_vertices);
    device.SetFVF(fvf);
    // Without a buffer the vertices go to the device straight from memory.
    if (m_drawFromMemory || !m_vertexBuffer) {
        device.DrawPrimitiveUP(GPUPT_TRIANGLEFAN, 2, vertices, stride);
        return;
    }
    uint8_t* data = nullptr;
    // Lock(0, 0) takes the whole buffer; a failed lock draws nothing this frame.
    if (GpuFailed(m_vertexBuffer->Lock(0, 0, data)))
        return;
    // Four vertices of either layout fit, since the buffer was sized for the larger masked ones.
    std::memcpy(data, vertices, size_t(stride) * 4);
    m_vertexBuffer->Unlock();
    device.SetStreamSource(0, m_vertexBuffer, 0, stride);
    device.DrawPrimitive(GPUPT_TRIANGLEFAN, 0, 2);
}

} // namespace vordane
