#pragma once

#include <cstdint>

#include "projects/vordane/engine/CVordane.h"

namespace vordane {

// Reaches the engine's private mode state that only later tags and the player's keys change.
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

} // namespace vordane
