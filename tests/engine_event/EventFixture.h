#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "classes/common/geometry/CPoint.h"
#include "classes/common/graphics/ILayerInput.h"
#include "projects/vordane/engine/CVordane.h"
#include "projects/vordane/save/CSaveData.h"
#include "tests/support/EngineTest.h"

namespace vordane {

class CLayerSet;

namespace eventtest {

// The mouse and its left button as a test sets them.
class TestMouse : public ILayerInput {
public:
    bool IsDecide(int key) override { return key == 1 && pressed; }
    bool IsDownEdge(int key) override { return key == 1 && pressed; }
    bool IsDown(int key) override { return key == 1 && pressed; }
    CPoint GetMousePoint() override { return mouse; }
    CPoint GetClientMousePoint() override { return mouse; }

    CPoint mouse{-1000, -1000};
    bool pressed = false;
};

// The engine fixture with the mouse, a stage, and the macro [mark what=...], which does nothing
// but leave its trace in the log (level 3).
class EventTest : public test::EngineTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes main.iet and macro.iet, makes a new engine over a stage, boots it and runs one frame.
    void Start(const std::string& script);
    // The next frame, 16 ms after the last one.
    void Next() { Frame(); }
    // A click at the point: the button goes down in one frame and is up in the next.
    void Click(int32_t x, int32_t y);
    void MoveMouse(int32_t x, int32_t y);

    // The names of the marks in the order they ran, and how often one ran.
    std::vector<std::string> MarkOrder() const;
    int32_t Marks(const std::string& name) const;

    std::shared_ptr<CLayerSet> Node(const std::string& path);
    // The recorded blocks of a layer, each as "tag name=value ..." (parameters in name order).
    std::vector<std::string> Records(const std::string& layer);

    TestMouse m_mouse;
};

// A block as the records show it: "tag name=value ...".
std::string Describe(const CScriptBlock& block);

} // namespace eventtest
} // namespace vordane
