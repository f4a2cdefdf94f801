#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "projects/vordane/engine/CVordane.h"

namespace vordane {

// Reaches the engine's private mode state that only later tags and the player's keys change.
struct EngineTestAccess {
    static bool& RclickAllowed(CVordane& engine) { return engine.m_rclickAllowed; }
    static bool& RclickRequest(CVordane& engine) { return engine.m_rclickRequest; }
    static bool& InRclick(CVordane& engine) { return engine.m_inRclick; }
    static int32_t& RclickDepth(CVordane& engine) { return engine.m_rclickDepth; }
    static bool& HideRequest(CVordane& engine) { return engine.m_hideRequest; }
    // The player's show action in the hide mode, and the closing of the back log's page view.
    static void LeaveHide(CVordane& engine) { engine.LeaveHide(); }
    static void CloseBackLog(CVordane& engine) { engine.CloseBackLog(); }
    static bool& SkipUnreadAllowed(CVordane& engine) { return engine.m_skipUnreadAllowed; }
    static bool& AutoModeStopByStop(CVordane& engine) { return engine.m_autoModeStopByStop; }
    static int32_t& ScreenTween(CVordane& engine) { return engine.m_screenTween; }
    static bool& BacklogRequest(CVordane& engine) { return engine.m_backlogRequest; }
    static bool& AutoModeStopByClick(CVordane& engine) { return engine.m_autoModeStopByClick; }
    static bool& HideAllowed(CVordane& engine) { return engine.m_hideAllowed; }
    static std::set<std::string>& HideLayers(CVordane& engine) { return engine.m_hideLayers; }
    static bool& BackLogAllowed(CVordane& engine) { return engine.m_backLogAllowed; }
    static bool& BackLogIncludeFont(CVordane& engine) { return engine.m_backLogIncludeFont; }
    static std::string& BackLogLayerName(CVordane& engine) { return engine.m_backLogLayerName; }
    static std::set<std::string>& BackLogHideLayers(CVordane& engine) { return engine.m_backLogHideLayers; }
    // Lets a test add tags of its own.
    static CVordane::TagTable& Tags(CVordane& engine) { return engine.m_tagTable; }
};

} // namespace vordane
