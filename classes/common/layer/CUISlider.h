#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "classes/common/graphics/CDisplayObject.h"
#include "classes/common/graphics/ILayer.h"
#include "classes/common/graphics/ILayerFactory.h"
#include "classes/common/graphics/ILayerInput.h"
#include "classes/common/graphics/ISurfaceFactory.h"
#include "classes/common/image/CImageLoaders.h"

namespace vordane {

// A horizontal or vertical slider of two image layers, the track and the knob, dragged with the
// left mouse button. It maps an integer range onto the knob's position and reports every move
// along its axis during a drag through the slide handler.
class CUISlider : public CDisplayObject {
public:
    typedef std::function<void(int)> SlideHandler;
    // "width" (horizontal) or "height" (vertical), "x", "y" (int), "background_path",
    // "controller_path" (std::string), "var_min", "var_max", "var_now" (int) and "onslide"
    // (SlideHandler).
    typedef std::map<std::string, std::any> Properties;

    CUISlider(std::shared_ptr<ILayerFactory> layerFactory,
              std::shared_ptr<ISurfaceFactory> surfaceFactory,
              std::shared_ptr<CImageLoaders> imageLoaders);
    ~CUISlider() override;

    // Orientation, both images, the range and the knob's place. True when a key is missing,
    // holds another type, or an image does not load; the track may then already be set up.
    virtual bool SetProperties(const Properties& properties);
    // Shares the other slider's layers and takes every other field.
    void CopyFrom(const CUISlider& other);

    IDisplayObject* Clone(bool copyState) override;
    // The drag, once per frame.
    void UpdateSelf(const CMatrix2D& world, float opacity, int32_t dirtyFlags) override;
    // The track, then the knob, with this slider's matrix and opacity.
    void DrawSelf(const CMatrix2D& world, float opacity, int32_t dirtyFlags) override;

private:
    std::shared_ptr<ILayerFactory> m_layerFactory;
    std::shared_ptr<ISurfaceFactory> m_surfaceFactory;
    std::shared_ptr<CImageLoaders> m_imageLoaders;
    ILayerInput* m_input;
    bool m_vertical;
    std::shared_ptr<ILayer> m_background;
    std::shared_ptr<ILayer> m_controller;
    int32_t m_trackLength;
    int32_t m_minimum;
    int32_t m_range;
    SlideHandler m_onSlide;
    bool m_dragging;
    float m_lastPosition;
};

} // namespace vordane
