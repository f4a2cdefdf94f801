#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "projects/vordane/engine/CVordane.h"

namespace vordane {

class CStage;

// Reaches the engine's private mode state that only later tags (and the player's keys) change.
struct EngineTestAccess {
    static bool& RclickAllowed(CVordane& engine) { return engine.m_rclickAllowed; }
    static bool& RclickRequest(CVordane& engine) { return engine.m_rclickRequest; }
    static bool& InRclick(CVordane& engine) { return engine.m_inRclick; }
    static int32_t& RclickDepth(CVordane& engine) { return engine.m_rclickDepth; }
    static bool& HideRequest(CVordane& engine) { return engine.m_hideRequest; }
    static bool& SkipUnreadAllowed(CVordane& engine) { return engine.m_skipUnreadAllowed; }
    static bool& AutoModeStopByStop(CVordane& engine) { return engine.m_autoModeStopByStop; }
    static int32_t& ScreenTween(CVordane& engine) { return engine.m_screenTween; }
    // Lets a test add tags of its own.
    static CVordane::TagTable& Tags(CVordane& engine) { return engine.m_tagTable; }
};

namespace test {

// A game directory of loose files in a fresh temporary folder, the settings a game starts
// with, and an engine over it. The engine logs at debug mode 1, level 3 into `log`, one
// entry per line (UTF-8, without the line feed).
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A loose file of the game directory (bytes as given).
    void Write(const std::string& name, const std::string& text);
    std::string Read(const std::string& name) const;
    bool Exists(const std::string& name) const;
    // An engine without graphics, or over a stage of a null renderer (640 x 480).
    CVordane& MakeEngine(bool withStage = false);
    // MakeEngine when none exists, then Boot; its result.
    bool Boot();
    // One frame: the tween registry, then the engine.
    void Frame(uint32_t now);
    // Frames 16 ms apart from `now` until the engine reaches status 13 or `frames` ran.
    void RunFrames(int frames);
    // The log lines containing text.
    std::vector<std::string> LogLinesWith(const std::string& text) const;
    std::string LogText() const;

    std::string m_directory;
    std::string m_saveDirectory;
    std::unique_ptr<CVordane> m_engine;
    std::vector<std::string> m_log;
    uint32_t m_now = 1000;
};

} // namespace test
} // namespace vordane
