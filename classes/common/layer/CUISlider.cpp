/*
 * A slider built from a background layer and a knob layer, both taken from the layer factory.
 * SetProperties reads typed values from a map, loads both images, stores the value range and
 * places the knob in proportion along the track, whose length is the background's minus the
 * knob's. UpdateSelf starts a drag only on a left-button press inside the background. After that
 * it moves the knob with the mouse and reports the proportional value to the onslide handler. All
 * sums and products wrap at 32 bits through Wrap and MulDiv, and DrawSelf draws the background and
 * then the knob on top.
 */
#include "classes/common/layer/CUISlider.h"

#include <cmath>

#include "classes/common/geometry/CPoint.h"

namespace vordane {

namespace {

constexpr int kLeftButton = 1;

int32_t Wrap(int64_t value)
{
    // Keeps the low 32 bits as two's complement: 0x100000005 gives 5, and 0xFFFFFFFF gives -1.
    return int32_t(uint32_t(uint64_t(value)));
}

// a x b / c with the product wrapping at 32 bits as the engine's integers always have; the
// division is done in 64 bits so that INT32_MIN / -1 cannot trap. c must not be 0.
int32_t MulDiv(int32_t a, int32_t b, int32_t c)
{
    // The unsigned product wraps modulo 2^32; for example, MulDiv(50, 180, 100) gives 90, and the
    // division truncates toward zero.
    const int32_t product = Wrap(int64_t(uint32_t(a) * uint32_t(b)));
    return Wrap(int64_t(product) / c);
}

template <typename T>
const T* Find(const CUISlider::Properties& properties, const char* key)
{
    const auto found = properties.find(key);
    // The pointer form of any_cast gives null when the stored type differs, so a value stored as
    // another type counts as missing.
    return found == properties.end() ? nullptr : std::any_cast<T>(&found->second);
}

} // namespace

CUISlider::CUISlider(std::shared_ptr<ILayerFactory> layerFactory,
                     std::shared_ptr<ISurfaceFactory> surfaceFactory,
                     std::shared_ptr<CImageLoaders> imageLoaders)
    : m_layerFactory(std::move(layerFactory)),
      m_surfaceFactory(std::move(surfaceFactory)),
      m_imageLoaders(std::move(imageLoaders)),
      m_input(ILayerInput::GetInstance()),
      m_vertical(false),
      m_trackLength(0),
      m_minimum(0),
      m_range(0),
      m_dragging(false),
      m_lastPosition(0.0f)
{
    // Without a factory both layers stay null, and SetProperties then always returns true.
    if (m_layerFactory) {
        m_background = m_layerFactory->Create();
        m_controller = m_layerFactory->Create();
    }
}

CUISlider::~CUISlider() = default;

bool CUISlider::SetProperties(const Properties& properties)
{
    // width chooses horizontal, and height counts only when there is no width. true means nothing
    // was applied; only a complete setup returns false.
    if (properties.count("width"))
        m_vertical = false;
    else if (properties.count("height"))
        m_vertical = true;
    else
        return true;
    const int* x = Find<int>(properties, "x");
    const int* y = Find<int>(properties, "y");
    const std::string* backgroundPath = Find<std::string>(properties, "background_path");
    const std::string* controllerPath = Find<std::string>(properties, "controller_path");
    const int* minimum = Find<int>(properties, "var_min");
    const int* maximum = Find<int>(properties, "var_max");
    const int* now = Find<int>(properties, "var_now");
    const SlideHandler* onSlide = Find<SlideHandler>(properties, "onslide");
    // A missing or mistyped key returns before any member changes.
    if (!x || !y || !backgroundPath || !controllerPath || !minimum || !maximum || !now ||
        !onSlide)
        return true;
    if (!m_background || !m_controller || !m_surfaceFactory || !m_imageLoaders)
        return true;
    // From here members change as it goes: an image that fails to load returns true with the range
    // and handler already replaced.
    m_minimum = *minimum;
    // For example, min 0 and max 100 give 100; a max below the min gives a negative range.
    m_range = Wrap(int64_t(*maximum) - *minimum);
    m_onSlide = *onSlide;

    const std::shared_ptr<ISurface> background = m_surfaceFactory->Create();
    if (!background || m_imageLoaders->Load(background, backgroundPath->c_str()))
        return true;
    m_background->SetX(*x);
    m_background->SetY(*y);
    m_background->SetImage(background);

    const std::shared_ptr<ISurface> controller = m_surfaceFactory->Create();
    if (!controller || m_imageLoaders->Load(controller, controllerPath->c_str()))
        return true;
    m_controller->SetImage(controller);

    // For example, a background 200 wide with a knob 20 wide leaves a track of 180.
    m_trackLength = m_vertical
                        ? Wrap(int64_t(m_background->GetHeight()) - m_controller->GetHeight())
                        : Wrap(int64_t(m_background->GetWidth()) - m_controller->GetWidth());
    // An empty range or a knob that cannot travel keeps the knob at the start of the track.
    int32_t offset = 0;
    if (m_range != 0 && m_trackLength > 0)
        offset = MulDiv(Wrap(int64_t(*now) - m_minimum), m_trackLength, m_range);
    m_controller->SetX(m_vertical ? *x : Wrap(int64_t(*x) + offset));
    m_controller->SetY(m_vertical ? Wrap(int64_t(*y) + offset) : *y);
    return false;
}

// The layer pointers are shared, not duplicated, so a state-copied clone draws and moves the same
// background and knob.
void CUISlider::CopyFrom(const CUISlider& other)
{
    CDisplayObject::CopyFrom(other);
    m_layerFactory = other.m_layerFactory;
    m_surfaceFactory = other.m_surfaceFactory;
    m_imageLoaders = other.m_imageLoaders;
    m_input = other.m_input;
    m_vertical = other.m_vertical;
    m_background = other.m_background;
    m_controller = other.m_controller;
    m_trackLength = other.m_trackLength;
    m_minimum = other.m_minimum;
    m_range = other.m_range;
    m_onSlide = other.m_onSlide;
    m_dragging = other.m_dragging;
    m_lastPosition = other.m_lastPosition;
}

IDisplayObject* CUISlider::Clone(bool copyState)
{
    // Without copyState the clone gets fresh layers from the factory and stays unconfigured until
    // SetProperties.
    CUISlider* copy = new CUISlider(m_layerFactory, m_surfaceFactory, m_imageLoaders);
    if (copyState)
        copy->CopyFrom(*this);
    return copy;
}

void CUISlider::UpdateSelf(const CMatrix2D& world, float, int32_t)
{
    // Letting go of the button ends any drag.
    if (!m_input || !m_input->IsDown(kLeftButton)) {
        m_dragging = false;
        return;
    }
    if (!m_background || !m_controller)
        return;
    const CPoint mouse = m_input->GetClientMousePoint();
    const CMatrix2D inverse(world, true);
    float lx = 0.0f;
    float ly = 0.0f;
    // Adding 0.5 takes the centre of the mouse's pixel.
    inverse.Transform(float(mouse.GetX()) + 0.5f, float(mouse.GetY()) + 0.5f, lx, ly);
    // The mouse holds the knob at its centre.
    if (m_vertical)
        ly -= float(m_controller->GetHeight() / 2);
    else
        lx -= float(m_controller->GetWidth() / 2);

    if (!m_dragging) {
        // A drag starts only on the frame the button goes down inside the background, not by
        // moving onto it while held; that frame moves nothing.
        if (m_input->IsDownEdge(kLeftButton) && lx >= float(m_background->GetX()) &&
            lx <= float(m_background->GetRight()) && ly >= float(m_background->GetY()) &&
            ly <= float(m_background->GetBottom()))
            m_dragging = true;
        return;
    }

    const float along = m_vertical ? ly : lx;
    // An unchanged position moves nothing and calls no handler.
    if (along == m_lastPosition)
        return;
    m_lastPosition = along;
    const int32_t start = m_vertical ? m_background->GetY() : m_background->GetX();
    int32_t knob = start;
    if (m_trackLength > 0) {
        // With start 10 and track 180: along 95.7 puts the knob at 95, along 300 at the far end,
        // and along 5 leaves it at 10.
        if (along >= float(start) && along < float(start) + float(m_trackLength))
            knob = int32_t(std::floor(along));
        else if (!(along < float(start)))
            knob = m_vertical
                       ? Wrap(int64_t(m_background->GetBottom()) - m_controller->GetHeight() + 1)
                       : Wrap(int64_t(m_background->GetRight()) - m_controller->GetWidth() + 1);
    }
    if (m_vertical)
        m_controller->SetY(knob);
    else
        m_controller->SetX(knob);
    // A knob that cannot travel always reports the minimum.
    const int32_t value =
        m_trackLength > 0
            ? Wrap(int64_t(m_minimum) + MulDiv(Wrap(int64_t(knob) - start), m_range, m_trackLength))
            : m_minimum;
    if (m_onSlide) {
        // The handler may replace or delete this slider; it runs from its own copy, last.
        const SlideHandler handler = m_onSlide;
        handler(value);
    }
}

void CUISlider::DrawSelf(const CMatrix2D& world, float opacity, int32_t)
{
    // The knob is drawn second, so it appears over the background.
    if (m_background)
        m_background->Draw(world, opacity);
    if (m_controller)
        m_controller->Draw(world, opacity);
}

} // namespace vordane
