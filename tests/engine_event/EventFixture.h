#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "classes/common/geometry/CPoint.h"
#include "classes/common/graphics/ILayerInput.h"
#include "platform/clock/Clock.h"
#include "projects/vordane/engine/CVordane.h"
#include "projects/vordane/save/CSaveData.h"

namespace vordane {

class CLayerSet;
class CStage;

// The engine's state that only the player's keys, the frame update and the save data see.
struct EngineTestAccess {
    static bool& RclickRequest(CVordane& engine) { return engine.m_rclickRequest; }
    static bool& HideRequest(CVordane& engine) { return engine.m_hideRequest; }
    static bool& BacklogRequest(CVordane& engine) { return engine.m_backlogRequest; }
    static bool& InRclick(CVordane& engine) { return engine.m_inRclick; }
    static bool& HideAllowed(CVordane& engine) { return engine.m_hideAllowed; }
    static std::set<std::string>& HideLayers(CVordane& engine) { return engine.m_hideLayers; }
    static bool& BackLogAllowed(CVordane& engine) { return engine.m_backLogAllowed; }
    static bool& BackLogIncludeFont(CVordane& engine) { return engine.m_backLogIncludeFont; }
    static std::string& BackLogLayerName(CVordane& engine) { return engine.m_backLogLayerName; }
    static std::set<std::string>& BackLogHideLayers(CVordane& engine) { return engine.m_backLogHideLayers; }
    static bool& SkipUnreadAllowed(CVordane& engine) { return engine.m_skipUnreadAllowed; }
    static bool& AutoModeStopByClick(CVordane& engine) { return engine.m_autoModeStopByClick; }
    static bool& AutoModeStopByStop(CVordane& engine) { return engine.m_autoModeStopByStop; }
};

namespace eventtest {

// The mouse and its left button as a test sets them; the button is down for one frame.
class TestMouse : public ILayerInput {
public:
    bool IsDecide(int key) override { return key == 1 && pressed; }
    bool IsDownEdge(int key) override { return key == 1 && pressed; }
    bool IsDown(int key) override { return key == 1 && (pressed || held); }
    CPoint GetMousePoint() override { return mouse; }
    CPoint GetClientMousePoint() override { return mouse; }

    CPoint mouse{-1000, -1000};
    bool pressed = false;
    bool held = false;
};

// A game directory in a fresh temporary folder, the virtual clock, the mouse, and an engine
// over a stage of a null renderer (640 x 480). The engine logs at debug level 3 into `m_log`.
class EventTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    void Write(const std::string& name, const std::string& text);
    // Writes main.iet (and macro.iet with the marks below), makes and boots the engine and runs
    // one frame.
    void Start(const std::string& script);
    // Runs one tag at once, as a block of line 0.
    void Tag(const std::string& name, const std::map<std::string, std::string>& params, bool replay = false);
    // One frame at now: the clock, the tween registry, the engine.
    void Frame(uint32_t now);
    // The next frame, 16 ms after the last one.
    void Next() { Frame(m_now + 16); }
    // A click at the point: the button goes down in one frame and is up in the next.
    void Click(int32_t x, int32_t y);
    void MoveMouse(int32_t x, int32_t y);

    // How often the macro [mark] ran with what="name" (every mark is traced at level 3).
    int32_t Marks(const std::string& name) const;
    // The names of the marks in the order they ran.
    std::vector<std::string> MarkOrder() const;
    std::vector<std::string> LogLinesWith(const std::string& text) const;
    std::string LogText() const;

    CStage& Stage() { return *m_engine->GetStage(); }
    std::shared_ptr<CLayerSet> Node(const std::string& path);
    // The recorded blocks of a layer, each as "tag name=value ..." (parameters in name order).
    std::vector<std::string> Records(const std::string& layer);

    std::string m_directory;
    std::unique_ptr<platform::VirtualClock> m_clock;
    TestMouse m_mouse;
    std::unique_ptr<CVordane> m_engine;
    std::vector<std::string> m_log;
    uint32_t m_now = 1000;
};

// A block as the records show it: "tag name=value ...".
std::string Describe(const CScriptBlock& block);

} // namespace eventtest
} // namespace vordane
