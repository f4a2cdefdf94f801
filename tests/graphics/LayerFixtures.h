#pragma once

#include <memory>

#include <gtest/gtest.h>

#include "classes/common/graphics/CLayer.h"
#include "classes/common/graphics/CNullRenderer.h"
#include "classes/common/graphics/ILayerInput.h"
#include "tests/graphics/SurfaceFixtures.h"

namespace vordane::test {

// Mouse and left button as a test wants them. Client and logical points are set separately,
// as the stage's screen transform would make them differ.
class CFakeInput : public ILayerInput {
public:
    bool IsDecide(int key) override { return key == 1 && pressedNow; }
    bool IsDownEdge(int key) override { return key == 1 && pressedNow; }
    bool IsDown(int key) override { return key == 1 && held; }
    CPoint GetMousePoint() override { return logical; }
    CPoint GetClientMousePoint() override { return client; }

    // Moves the mouse (the same point in both coordinate systems).
    void MoveTo(int32_t x, int32_t y)
    {
        client = CPoint(x, y);
        logical = CPoint(x, y);
    }
    void Press()
    {
        pressedNow = true;
        held = true;
    }
    void Hold() { pressedNow = false; }
    void Release()
    {
        pressedNow = false;
        held = false;
    }

    bool pressedNow = false;
    bool held = false;
    CPoint logical{-1000, -1000};
    CPoint client{-1000, -1000};
};

// Layers drawn by the software path into a memory target through a null renderer, with the fake
// input installed for the layers made during the test.
class LayerTest : public testing::Test {
protected:
    void SetUp() override
    {
        ILayerInput::SetInstance(&input);
        renderer = std::make_shared<CNullRenderer>();
        target = MakeSurface(64, 48, ISurface::PIXEL_BITS_32, 0xFF000000);
        renderer->SetRenderTarget(target.get());
    }
    void TearDown() override { ILayerInput::SetInstance(nullptr); }

    std::shared_ptr<CLayer> MakeLayer(std::shared_ptr<ISurface> image)
    {
        auto layer = std::make_shared<CLayer>(renderer);
        layer->SetImage(std::move(image));
        return layer;
    }

    // One frame: the update pass, then the draw pass, from the identity at full opacity.
    static void Frame(IDisplayObject& root)
    {
        root.Update(CMatrix2D(), 255.0f);
        root.Draw(CMatrix2D(), 255.0f);
    }

    CFakeInput input;
    std::shared_ptr<CNullRenderer> renderer;
    std::shared_ptr<CSurface> target;
};

} // namespace vordane::test
