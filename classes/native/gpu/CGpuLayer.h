#pragma once

#include <memory>

#include "classes/common/graphics/CLayer.h"
#include "platform/gpu/GpuTypes.h"

namespace vordane {

class CGpuRenderer;

namespace platform {
class GpuDevice;
class GpuVertexBuffer;
} // namespace platform

// The image layer of the GPU renderer: everything but drawing is CLayer's; the image is drawn
// as one textured quad through the device, with the texture stages and blend factors of its
// layer mode doing opacity, masks and the five modes. Its image and mask must be CGpuSurface
// objects of the same renderer (the active surface factory makes nothing else).
class CGpuLayer : public CLayer {
public:
    explicit CGpuLayer(std::shared_ptr<CGpuRenderer> renderer);
    ~CGpuLayer() override;

    IDisplayObject* Clone(bool copyState) override;
    // As CLayer's, but a 32-bit mask is taken as well as an 8-bit one.
    void SetMask(std::shared_ptr<ISurface> mask) override;
    // Nothing: the device transforms the image while drawing.
    void UpdateRenderCache(const CMatrix2D& world, int32_t dirtyFlags, bool smooth) override;
    void DrawSelf(const CMatrix2D& world, float opacity, int32_t dirtyFlags) override;
    // An opaque draw (24-bit, no mask, normal mode, full opacity) of a quad whose sides lie along
    // the axes fills exactly the pixels whose centres lie inside it.
    bool CoversOpaquelySelf(const CMatrix2D& world, float opacity, const IRect& area) override;

    virtual bool IsZeroDepth() const;
    virtual void SetZeroDepth(bool zeroDepth);
    // Toggles between drawing the vertices from memory and through a vertex buffer of its own.
    virtual void SwitchVertexBuffer();

private:
    std::shared_ptr<CGpuRenderer> m_gpuRenderer;
    std::shared_ptr<platform::GpuDevice> m_device;
    std::shared_ptr<platform::GpuVertexBuffer> m_vertexBuffer;
    platform::GpuVertexTex1 m_vertices[4];
    platform::GpuVertexTex2 m_maskedVertices[4];
    bool m_zeroDepth;
    bool m_drawFromMemory;
};

} // namespace vordane
