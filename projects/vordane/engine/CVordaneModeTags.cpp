// The mode tags of CVordane: [automode], [skip], [alreadyread], [hide], [backlog] and [exec].
// They change the settings that the frame update reads when it serves the player's mode keys,
// and let the script perform a mode action itself.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "classes/common/backlog/CBackLog.h"
#include "classes/common/text/MultiByte.h"
#include "classes/native/stage/CStage.h"
#include "projects/vordane/engine/CVordane.h"
#include "projects/vordane/engine/TagParams.h"

namespace vordane {

namespace {

// A mode flag: on unless its value is exactly "0"; an absent one reads as on.
bool FlagOrOn(const CScriptBlock& block, const char* name)
{
    return !HasParam(block, name) || Param(block, name) != "0";
}

std::vector<std::string> CommaList(const std::string& text)
{
    std::vector<std::string> pieces;
    Split(text.c_str(), pieces, ",");
    return pieces;
}

// An indicator of the current message layer: enabled with the layer named by the attribute, or
// disabled (keeping its layer, which switching the mode off still hides).
void SetIndicator(std::map<std::string, CVordane::CIconInfo>& icons, const std::string& messageLayer,
                  const CScriptBlock& block)
{
    CVordane::CIconInfo& icon = icons[messageLayer];
    icon.m_enabled = HasParam(block, "layer");
    if (icon.m_enabled) {
        icon.m_layer = Param(block, "layer");
    }
}

} // namespace

void CVordane::TagAutoMode(CScriptBlock& block, bool)
{
    SetIndicator(m_autoModeIcons, m_messageLayerName, block);
    if (HasParam(block, "stopbyclick")) {
        m_autoModeStopByClick = Param(block, "stopbyclick") != "0";
    }
    if (HasParam(block, "stopbystop")) {
        m_autoModeStopByStop = Param(block, "stopbystop") != "0";
    }
    if (HasParam(block, "syncse")) {
        m_autoModeSoundChannels = CommaList(Param(block, "syncse"));
    }
    SetAutoModeAllowed(FlagOrOn(block, "allow"));
}

void CVordane::TagSkip(CScriptBlock& block, bool)
{
    SetSkipAllowed(FlagOrOn(block, "allow"));
    if (HasParam(block, "unread")) {
        m_skipUnreadAllowed = Param(block, "unread") != "0";
    }
}

void CVordane::TagAlreadyRead(CScriptBlock& block, bool)
{
    m_alreadyReadTracking = FlagOrOn(block, "mode");
}

void CVordane::TagHide(CScriptBlock& block, bool)
{
    m_hideAllowed = FlagOrOn(block, "allow");
    if (HasParam(block, "window")) {
        const std::vector<std::string> layers = CommaList(Param(block, "window"));
        m_hideLayers = std::set<std::string>(layers.begin(), layers.end());
    }
}

void CVordane::TagBackLog(CScriptBlock& block, bool)
{
    m_backLogAllowed = FlagOrOn(block, "allow");
    if (HasParam(block, "includefont")) {
        m_backLogIncludeFont = Param(block, "includefont") != "0";
    }
    if (HasParam(block, "messagelayer")) {
        m_backLogLayerName = Param(block, "messagelayer");
        // Making a message layer makes it current: the current one is made current again.
        if (m_stage && m_stage->m_messageLayers.count(m_backLogLayerName) == 0) {
            m_stage->ChangeMessageLayer(m_backLogLayerName, 0);
            m_stage->ChangeMessageLayer(m_messageLayerName, 0);
        }
    }
    SetIndicator(m_backLogIcons, m_messageLayerName, block);
    if (HasParam(block, "hide")) {
        const std::vector<std::string> layers = CommaList(Param(block, "hide"));
        m_backLogHideLayers = std::set<std::string>(layers.begin(), layers.end());
    }
    if (IsParamOn(block, "clear")) {
        m_backLog->Clear();
    }
}

void CVordane::WaitOneFrame()
{
    SetStatus(STATUS_WAIT);
    // 0 means no timed wait: the one millisecond the wrapping clock lands on it is moved on by one.
    m_caret.m_waitUntil = m_currentTime != 0 ? m_currentTime : 1;
    m_caret.m_waitFrame = true;
}

void CVordane::TagExec(CScriptBlock& block, bool)
{
    const std::string command = Param(block, "command");
    if (command == "rclick") {
        m_rclickRequest = true;
        WaitOneFrame();
    } else if (command == "automode") {
        SetAutoMode(true, true);
    } else if (command == "skip") {
        SetCommandSkip(!m_commandSkip, true);
    } else if (command == "hide") {
        m_hideRequest = true;
        WaitOneFrame();
    } else if (command == "backlog") {
        m_backlogRequest = true;
        WaitOneFrame();
    } else if (command == "fullscreen") {
        ToggleFullScreen();
    }
}

} // namespace vordane
