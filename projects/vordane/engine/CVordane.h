#pragma once

#include <cstdarg>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "classes/common/archive/ISerializable.h"
#include "classes/common/geometry/CPoint.h"
#include "classes/common/geometry/CRect.h"
#include "classes/common/graphics/ILayer.h"
#include "classes/common/memory/CKeptCharge.h"
#include "classes/common/memory/CMemoryBudget.h"
#include "classes/common/memory/CWorkBudget.h"
#include "classes/common/script/CScriptBlock.h"
#include "classes/common/script/CSecretValues.h"
#include "classes/common/script/LuaHooks.h"
#include "classes/common/text_layer/CFontProperty.h"
#include "classes/native/input/CKeyConfig.h"
#include "platform/os/Folder.h"
#include "projects/vordane/engine/CScriptLookup.h"

namespace vordane {

class CBackLog;
class CDebugActorFactory;
class CGuestPlay;
class CDialog;
class CIme;
class CInput;
class CLayerSet;
class CLua;
class CProcessCommunication;
class CSoundLoaders;
class CSoundManager;
class ISoundPlayerFactory;
class ISurface;
class CSaveData;
class CSavedBlockRun;
class CVordaneParser;
class CVordaneSaveHost;
class CVordaneBackLogHost;
class CSerializer;
class CServerSocket;
class CStage;
class CTextField;
class CTextLayer;
class CTweenQueue;
class CVordaneHttp;
class CVordaneLayer;
class CVordaneVariables;
class CWindow;

// The scenario engine: boots a game from its boot script and runs its blocks frame by frame
// through the tag table and the macros, with the wait states, the player's mode keys, the
// event blocks and the debug log. It owns the scenario state and the objects the scenario
// drives; the main window owns the engine and calls Boot once, then Update and Draw per frame.
class CVordane {
public:
    // The status of a script position. 10 and 11 are reserved: nothing sets them.
    enum STATUS : int32_t {
        STATUS_RUN = 0,
        STATUS_CLICK_WAIT = 1,
        STATUS_TRANSITION = 2,
        STATUS_STOP = 3,
        STATUS_WAIT = 4,
        STATUS_HIDE = 5,
        STATUS_BACKLOG = 6,
        STATUS_VIDEO = 7,
        STATUS_HTTP = 8,
        STATUS_DIALOG = 9,
        STATUS_LOADING = 12,
        STATUS_EXIT = 13,
    };

    // The Lua functions the engine calls on its own events, by index into the hook names.
    enum HOOK : int32_t {
        HOOK_ENTER_FRAME = LUA_HOOK_ENTER_FRAME,
        HOOK_CLICK_WAIT_IN = LUA_HOOK_CLICK_WAIT_IN,
        HOOK_CLICK_WAIT_OUT = LUA_HOOK_CLICK_WAIT_OUT,
        HOOK_SAVE = LUA_HOOK_SAVE,
        HOOK_LOAD = LUA_HOOK_LOAD,
        HOOK_COUNT = LUA_HOOK_COUNT,
    };

    // The engine's own events, in the fixed order of the engine event blocks.
    enum ENGINE_EVENT : int32_t {
        EVENT_AUTOMODE_IN = 0,
        EVENT_AUTOMODE_OUT,
        EVENT_COMMANDSKIP_IN,
        EVENT_COMMANDSKIP_OUT,
        EVENT_CONTROLSKIP_IN,
        EVENT_CONTROLSKIP_OUT,
        EVENT_HIDE_IN,
        EVENT_HIDE_OUT,
        EVENT_BACKLOG_IN,
        EVENT_BACKLOG_OUT,
        EVENT_DIRCHG,
        EVENT_COUNT,
    };

    // The actions of the key configuration; the numbers are the saved binding keys.
    enum ACTION : int32_t {
        ACTION_DECIDE = 0,
        ACTION_RCLICK_IN = 1,
        ACTION_RCLICK_OUT = 2,
        ACTION_HIDE = 3,
        ACTION_SHOW = 4,
        ACTION_BACKLOG_OPEN = 5,
        ACTION_BACKLOG_CLOSE = 6,
        ACTION_BACKLOG_OLDER = 7,
        ACTION_BACKLOG_NEWER = 8,
        ACTION_AUTOMODE_ON = 9,
        ACTION_AUTOMODE_OFF = 10,
        ACTION_AUTOMODE_OFF_NO_CLICK = 11,
        ACTION_COMMANDSKIP_ON = 12,
        ACTION_COMMANDSKIP_OFF = 13,
        ACTION_CONTROLSKIP = 14,
    };

    // A script position: where the interpreter stands in which file, what it waits for, the
    // blocks queued to run before the next script block, and its status.
    class CCaret : public ISerializable {
    public:
        CCaret();
        CCaret(const std::string& file, int32_t index);
        CCaret(const CCaret& other);
        CCaret& operator=(const CCaret& other);
        // A position moves onto the call stack and back with its queue, never copied: a slot's
        // queue may hold hundreds of thousands of blocks, each of which may call.
        CCaret(CCaret&& other);
        CCaret& operator=(CCaret&& other);
        ~CCaret() override;

        // Field 1 the status to resume, 2 the previous status, 3 file, 4 block index, 6 the
        // queued blocks, 7 the no-glyph flag, 8 the reserved block. A position saved inside a
        // timed or text wait resumes running; one saved in a transition, hide, back log,
        // video, HTTP request, dialog or status 10 resumes the status before it.
        void Save(CSerializer* archive) override;
        // Field 5 (a wait-until time) is read when present, never written.
        void Load(CSerializer* archive) override;

        STATUS GetStatus() const { return m_status; }
        // Only the fields: the previous status takes the current one. CVordane::SetStatus adds
        // the engine's side effects.
        void SetStatus(STATUS status)
        {
            m_previousStatus = m_status;
            m_status = status;
        }
        void RestoreStatus() { m_status = m_previousStatus; }
        // Clears the wait-until time, the wait flags and the tween wait.
        void ClearWaits();

        std::string m_file;
        // The next block to run. A negative index counts as past the end of the file.
        int32_t m_index;
        // 0 when no timed wait runs; compared with the wrapping clock.
        uint32_t m_waitUntil;
        // The timed wait only lets the frame go by (after a cut, an [exec]): no sound that holds
        // the automatic mode holds it. Not saved: the position resumes running anyway.
        bool m_waitFrame;
        bool m_waitText;
        bool m_waitOutTween;
        bool m_waitSound;
        int32_t m_soundId;
        bool m_waitLayer;
        std::string m_layerName;
        // The registry id of the tween (or tween set) a [lytween sync] waits for; 0 when none.
        // Not saved: a position saved in such a wait resumes running.
        int32_t m_syncTween;
        std::deque<CScriptBlock> m_queue;
        bool m_noGlyph;
        CScriptBlock m_reserved;
        STATUS m_status;
        STATUS m_previousStatus;
        // The marks a save's block handed the code running here (CSavedBlockRun::StartedMarks):
        // every block run at this position takes them. A call takes them from the block that made
        // it, and they follow the position through its jumps until it returns; a jump adds none,
        // whoever makes it, as a save's own position may stand on any line anyway. Set only in a
        // stranger's playthrough; not saved.
        uint8_t m_startedBy = 0;
    };

    // The engine's key configuration: the bindings of the actions above, saved with a slot.
    class CVordaneKeyConfig : public CKeyConfig, public ISerializable {
    public:
        CVordaneKeyConfig();
        ~CVordaneKeyConfig() override;
        void Save(CSerializer* archive) override;
        void Load(CSerializer* archive) override;
    };

    // Per message layer: the layers that show the reader may go on, at a click wait and before
    // a page end, and whether they follow the end of the text ("homing", offset by the points).
    class CGlyphInfo : public ISerializable {
    public:
        CGlyphInfo();
        CGlyphInfo(const CGlyphInfo& other);
        CGlyphInfo& operator=(const CGlyphInfo& other);
        ~CGlyphInfo() override;

        // Fields 1 homing, 2 has glyph, 3 has page-end glyph, 4 and 5 the two layer names,
        // 6 and 7 the glyph point, 8 and 9 the page-end point. Absent fields keep their values.
        void Save(CSerializer* archive) override;
        void Load(CSerializer* archive) override;

        bool m_homing;
        bool m_hasGlyph;
        bool m_hasPageEndGlyph;
        std::string m_glyphLayer;
        std::string m_pageEndGlyphLayer;
        CPoint m_glyphPoint;
        CPoint m_pageEndGlyphPoint;
    };

    // An indicator layer the engine shows for a mode of a message layer (automatic mode, back log).
    class CIconInfo : public ISerializable {
    public:
        CIconInfo();
        CIconInfo(const CIconInfo& other);
        CIconInfo& operator=(const CIconInfo& other);
        ~CIconInfo() override;

        // Field 1 enabled, 2 the layer name. Absent fields keep their values.
        void Save(CSerializer* archive) override;
        void Load(CSerializer* archive) override;

        bool m_enabled;
        std::string m_layer;
    };

    // A tag handler gets a copy of the block, which it may change, and the replay flag (true
    // while a loaded save rebuilds the screen).
    typedef std::function<void(CScriptBlock&, bool)> TagHandler;
    typedef std::unordered_map<std::string, TagHandler> TagTable;
    typedef std::map<std::string, std::vector<CScriptBlock*>> ScriptMap;
    typedef std::unordered_map<std::string, std::unordered_map<std::string, int32_t>> LabelMap;
    typedef std::map<std::string, std::set<int32_t>> ReadMap;

    // Builds every member, the stage first (it starts the renderer for the window). The main
    // window calls it once, after the input service exists.
    explicit CVordane(CWindow* mainWindow);
    // The same over a stage made by the caller (headless runs and tests); a null stage runs
    // the interpreter without any graphics.
    CVordane(CWindow* mainWindow, std::shared_ptr<CStage> stage);
    // Deletes the loaded blocks and releases the members in reverse order, the stage last.
    ~CVordane();
    CVordane(const CVordane&) = delete;
    CVordane& operator=(const CVordane&) = delete;

    // ---- Called by the main window -------------------------------------------------------
    // Resets the scenario state and loads the boot script. TRUE ON FAILURE (the boot script
    // could not be loaded).
    bool Boot();
    // One frame at the millisecond clock value now.
    void Update(uint32_t now);
    void Draw();
    // The status of the current position: 9 (dialog) stops input polling, 13 closes the window.
    STATUS GetStatus() const { return m_caret.GetStatus(); }
    // True when skipping is allowed and a skip is on; the frame limiter then does not wait.
    bool IsSkipping() const;
    // On window destruction unless the status is 13: the automatic save when enabled, then the
    // global and system data. A second call writes nothing.
    void AutoSaveOnExit();
    // After the client area was restored to a normal size.
    void UpdateScreenRect();
    // Alt+Enter, maximising, [exec command=fullscreen]: nothing on the software renderer. Under a
    // save's work budget each change costs CWorkBudget::kModeChangeUnits, and none is made when
    // the budget refuses them.
    void ToggleFullScreen();
    // What ToggleFullScreen switches: the main window installs its own full-screen switch here.
    void SetFullScreenSwitch(std::function<void()> toggle) { m_fullScreenSwitch = std::move(toggle); }

    // ---- Status and interpreter -----------------------------------------------------------
    // Changes the current position's status with the engine's side effects (wait fields,
    // automatic save at waits, event blocks, the click-wait Lua hooks). Nothing while loading.
    void SetStatus(STATUS status);
    // Returns to the status before the wait and runs the pending event blocks.
    void LeaveWait();
    void SetSystemVariables();

    // ---- Scripts and positions ------------------------------------------------------------
    // Loads a script once; name may become the stored name (with ".iet"). TRUE ON FAILURE, also
    // when the name does not lead to a script of the game (GameCode.h).
    bool LoadScript(std::string& name);
    // Why a call was not made; CALL_MADE (0) when it was, so that a failure reads as true.
    enum CALL_RESULT : int32_t {
        CALL_MADE = 0,
        // The target is not there, or its script is not one of the game's (ReportFailedCall).
        CALL_NOT_FOUND,
        // Calls already nest as deep as they may.
        CALL_TOO_DEEP,
    };
    // TRUE when the target is not found (nothing changes then). An empty file is the current
    // one, an empty label its first block. A jump leaves the calls open at that moment: past
    // the bound on nesting, the oldest of them gives way to a new call (MakeRoomForCall). origin is the
    // block that makes the call, named in the log when the call is refused or one gives way.
    bool Jump(const std::string& file, const std::string& label);
    CALL_RESULT Call(const std::string& file, const std::string& label, const CScriptBlock* origin = nullptr);
    // TRUE when the call stack was empty.
    bool Return();

    // ---- Tags -----------------------------------------------------------------------------
    // Runs one block at once: "$" parameters, the trace, the Lua tag filter (script blocks
    // only, not on replay), then its handler or the macro of its name.
    void ExecuteTag(CScriptBlock block, bool replay);
    // Appends a block to the current position's queue; it runs before the next script block.
    void EnqueueTag(const CScriptBlock& block);
    // A block the engine makes from another (an event's handler, [tag]) takes its file and
    // line, for the messages about it, and in a stranger's playthrough its marks
    // (CScriptBlock::MARK).
    void TakeOrigin(CScriptBlock& made, const CScriptBlock& from) const;
    void CallMacro(CScriptBlock& block, bool replay);
    // Runs an event block: jump or call to its file/label, queue its handler tag. TRUE when the
    // block is empty or its target is missing.
    bool RunEventBlock(const CScriptBlock& block);

    // ---- Modes and events -----------------------------------------------------------------
    void SetAutoModeAllowed(bool allow);
    void SetAutoMode(bool on, bool force);
    void SetSkipAllowed(bool allow);
    void SetCommandSkip(bool on, bool force);
    void SetControlSkip(bool on, bool force);
    void FadeInLayer(const std::string& name);
    void FadeOutLayer(const std::string& name);
    // The finish handler of the screen tween: ends the transition and leaves the wait.
    void OnTransitionFinished();
    // Where layer mouse events, sound ends and tween ends arrive: the block runs at once in the
    // statuses run, click wait, stop and wait, and waits for LeaveWait in the others. Without
    // penetration only the first click (and the first rollover) of a frame is taken.
    void OnEvent(ILayer::EVENT_TYPE kind, bool penetration, const CScriptBlock& block);

    // ---- Log ------------------------------------------------------------------------------
    // Written while the debug mode is 1 (standard output) or 2 (debugger channel text) and the
    // level is at most the debug level; indented two spaces per call-stack entry.
    void LogMessage(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void LogMessageV(int level, const char* format, va_list args);
    // A message about a script block: "file(line): " of the current position and the block's
    // line, then the formatted text.
    void LogScriptMessage(int level, const CScriptBlock& block, const char* format, ...)
        __attribute__((format(printf, 4, 5)));
    // One of our UTF-8 message texts in the game's charset, for the log.
    std::string GameText(const char* utf8) const;
    // Where mode 1 writes its lines (UTF-8); standard output unless replaced (tests).
    void SetLogOutput(std::function<void(const std::string&)> output) { m_logOutput = std::move(output); }

    // ---- State for Lua, the save data and the tags of later parts ----------------------------
    CCaret& GetCaret() { return m_caret; }
    const CCaret& GetCaret() const { return m_caret; }
    // Oldest call first; the top is the back. It never holds more than kMaxCallDepth positions,
    // so a saved stack deeper than that was not written by the engine.
    std::deque<CCaret>& GetCallStack() { return m_callStack; }
    // How deep calls ([call], macros, events) may nest: far more than an honest game's menus and
    // recursive macros need, little memory (a position and a scope each).
    static constexpr std::size_t kMaxCallDepth = 1000;
    // Macro files the list holds at most in a stranger's playthrough: [macroadd] past it is refused
    // there, a stranger's slot with more is damaged (CGuestPlay::kListBound).
    static constexpr std::size_t kMaxMacroFiles = 64;
    // What a save file's blocks, its replayed records with them, may make the engine hold at once
    // (surfaces, sound buffers and font faces, counted while they live) follows the game's screen:
    // kSaveMemoryScreens full screens of 32-bit pixels, so that a save of the screens an honest
    // game shows, with its text and sounds, loads whole; never below kSaveMemoryFloor, far below
    // what would end the program.
    static constexpr uint64_t kSaveMemoryFloor = uint64_t(512) * 1024 * 1024;
    static constexpr uint64_t kSaveMemoryScreens = 40;
    // The layers a save's blocks make draw at most this many full screens of the game's size, all
    // together, each layer counted by what drawing it costs (CDrawnCost): the box it covers cut to
    // the screen, six times that when it is turned or scaled. One picture the cache holds once may
    // otherwise be drawn hundreds of times a frame. A full screen drawn costs some 3 to 6 ms on a
    // machine without graphics hardware, so 32 keep 5 frames a second; the player's own slots and
    // the game's own layers are never counted.
    static constexpr uint64_t kSaveDrawnScreens = 32;
    // The budget in force while a save's block runs, its bound set from "ini.Width" and
    // "ini.Height" when the engine is made; tests may lower it.
    CMemoryBudget& GetSaveBudget();
    // How many charges the save's budgets, of memory and of work, refused so far; it only grows.
    uint64_t GetSaveRefusals() const;
    // Whether they refused anything since refusals was read (GetSaveRefusals): a tag whose work
    // stopped at a bound leaves the telling to that bound's line.
    bool StoppedAtSaveBound(uint64_t refusals) const;
    // What holds while a block runs for a save file (CSavedBlockRun.h).
    CSavedBlockRun& GetSavedBlockRun() { return *m_savedRun; }
    // Whether the game plays a stranger's slot: from the load of a slot whose seal did not hold
    // (made elsewhere, sent by someone, changed) until a sealed slot is loaded or the game starts
    // again. Only then do the rules and bounds of a save's blocks apply; the player's own slots
    // and the game's own play meet none of them. What it may change is its guest's to say
    // (CGuestPlay).
    bool IsStrangersPlaythrough() const;
    CGuestPlay& Guest();
    // TRUE (logged with the block's place and the name) when a stranger's playthrough may not change
    // the file in the place for the purpose (CGuestPlay::RefusesWrite).
    bool RefusesGuestWrite(const CScriptBlock& block, const platform::FilePlace& place,
                           platform::WRITE_PURPOSE purpose, const std::string& name);
    // TRUE (logged with the block's place) when a stranger's playthrough refuses the purpose wherever
    // the write goes (CGuestPlay::RefusesPurpose).
    bool RefusesGuestPurpose(const CScriptBlock& block, platform::WRITE_PURPOSE purpose, const std::string& name);
    // TRUE (logged) when the game's Lua may not touch the file of the native name: in every play, a
    // name in the player's data folder (the seals' key); in a stranger's playthrough also any write,
    // removal or rename.
    bool RefusesLuaFile(const std::string& name, bool writes);
    // TRUE (logged) when the game's Lua may not load a plug-in now: in a stranger's playthrough.
    bool RefusesLuaPlugin(const std::string& name);
    // TRUE (logged) when the game's Lua may not start a program now, which may change any file: in a
    // stranger's playthrough.
    bool RefusesLuaCommand(const std::string& command);
    // A line about the game's Lua, with the place of the block that runs it when one does.
    void LogLuaMessage(int level, const std::string& text);
    // The work a save's blocks may do, in force with the save budget and refilled by the frame's
    // clock: at once, kSaveWorkBurst times the save budget's bound in bytes of pixels, so that the
    // replay of an honest game's fullest screen fits with room to spare; then a bound every
    // kSaveWorkRefillSeconds, a few percent of a core, and never less than a 512 x 512 picture a
    // frame, which a handler that redraws a part of the screen may take.
    CWorkBudget& GetSaveWork();
    static constexpr uint64_t kSaveWorkBurst = 4;
    static constexpr uint64_t kSaveWorkLeastBurst = uint64_t(1) * 1024 * 1024;
    static constexpr uint64_t kSaveWorkRefillSeconds = 8;
    static constexpr uint64_t kSaveWorkLeastPerSecond = uint64_t(64) * 1024 * 1024;
    // The engine's time those blocks take all together, with the game's Lua they run, by the
    // monotonic clock: kSaveTimeBurstMs at once, far more than the replay of an honest slot takes,
    // and then kSaveTimePerSecondMs of each second, so that a slot never keeps the player waiting
    // more than a few seconds, nor the game under 5 frames a second, however slowly the machine
    // writes fresh memory.
    static constexpr uint32_t kSaveTimeBurstMs = 2000;
    static constexpr uint32_t kSaveTimePerSecondMs = 150;
    const ScriptMap& GetScripts() const { return m_scripts; }
    const LabelMap& GetLabels() const { return m_labels; }
    ReadMap& GetAlreadyRead() { return m_alreadyRead; }
    // The macro files, newest last; a caller may change them.
    std::vector<std::string>& GetMacroFiles()
    {
        m_macroFilesChanged = true;
        return m_macroFiles;
    }
    const std::shared_ptr<CVordaneVariables>& GetVariables() const { return m_variables; }
    // The save loader replaces the store (the new one takes the engine's charset kind).
    void SetVariables(std::shared_ptr<CVordaneVariables> variables) { m_variables = std::move(variables); }
    const std::shared_ptr<CStage>& GetStage() const { return m_stage; }
    const std::shared_ptr<CLua>& GetLua() const { return m_lua; }
    const std::shared_ptr<CSaveData>& GetSaveData() const { return m_saveData; }
    // The pages read; a loaded game replaces it.
    const std::shared_ptr<CBackLog>& GetBackLog() const { return m_backLog; }
    const std::shared_ptr<CVordaneKeyConfig>& GetKeyConfig() const { return m_keyConfig; }
    CInput* GetInput() const { return m_input; }
    CWindow* GetMainWindow() const { return m_mainWindow; }
    const TagTable& GetTagTable() const { return m_tagTable; }
    // The Lua function names of the engine's hooks; empty names are not called.
    std::string& HookName(HOOK hook) { return m_hookNames[hook]; }
    // Names a hook from Lua. In a stranger's playthrough a hook named while Lua runs on behalf of a
    // block from a save file or built by [tag] carries that block's marks, as does a hook that a
    // loaded slot changed.
    void SetHookFromLua(HOOK hook, const std::string& name);
    // A block that Lua issues (lua:tag, lua:enqueueTag) takes the name of the Lua the engine runs
    // now, for the messages about it, and in a stranger's playthrough the marks of the block on
    // whose behalf it runs (the tag filter, [calllua] or a marked hook of such a block).
    void TakeLuaOrigin(CScriptBlock& issued) const;
    // Calls the hook's function with the Lua object and, when params is not empty, a table of
    // them, on behalf of the hook's marks. TRUE ON FAILURE; the message is then GetLuaError().
    bool CallHookFunction(HOOK hook, const std::map<std::string, std::string>& params);
    CScriptBlock& EngineEvent(ENGINE_EVENT event) { return m_engineEvents[event]; }
    std::map<int32_t, CScriptBlock>& GetKeyPushHandlers() { return m_keyPushHandlers; }
    std::deque<CScriptBlock>& GetPendingEvents() { return m_pendingEvents; }
    // One uniform value 0..65535 from the engine's Mersenne Twister.
    int32_t Random();
    uint32_t GetCurrentTime() const { return m_currentTime; }
    // 0 Shift_JIS, 2 UTF-8 (from "ini.Charset").
    int32_t GetCharset() const { return m_charset; }
    int32_t GetDebugMode() const { return m_debugMode; }
    int32_t GetDebugLevel() const { return m_debugLevel; }
    void SetDebugMode(int32_t mode) { m_debugMode = mode; }
    void SetDebugLevel(int32_t level) { m_debugLevel = level; }
    // The port of "ini.DebugServer" when it lies in 1024..49151, else 0 (no debug server).
    int32_t GetDebugServerPort() const { return m_debugServerPort; }
    // Lines written in debug mode 2, waiting for the debugger channel.
    std::string& GetDebuggerText() { return m_debuggerText; }
    // Opens the client side of the debugger channel "Vordane_Debug" unless one is open (also
    // unconnected: the engine opens its channel once). Boot opens it when "ini.DebugMode" is 2.
    void OpenDebuggerChannel();
    // Null while the debug mode 2 has not opened it.
    const std::shared_ptr<CProcessCommunication>& GetDebuggerChannel() const { return m_debuggerChannel; }
    // Null unless "ini.DebugServer" names a port; it listens from its first poll on.
    const std::shared_ptr<CServerSocket>& GetDebugServer() const { return m_debugServer; }
    int32_t GetAutoSaveMode() const { return m_autoSaveMode; }
    void SetAutoSaveMode(int32_t mode) { m_autoSaveMode = mode; }
    bool IsAutoMode() const { return m_autoMode; }
    bool IsAutoModeAllowed() const { return m_autoModeAllowed; }
    bool IsCommandSkip() const { return m_commandSkip; }
    bool IsControlSkip() const { return m_controlSkip; }
    bool IsSkipAllowed() const { return m_skipAllowed; }
    bool IsAlreadyReadTracking() const { return m_alreadyReadTracking; }
    // Calls a Lua function by its dotted name with the Lua object and, when params is not
    // empty, a table of them. TRUE ON FAILURE; the message is then GetLuaError().
    bool CallLuaFunction(const std::string& name, const std::map<std::string, std::string>& params);
    // Runs a Lua chunk. TRUE ON FAILURE; the message is then GetLuaError().
    bool LuaDoString(const std::string& code);
    std::string GetLuaError() const;
    // Whether the log tells the Lua failure just reported: not when it is the line of a bound that
    // stopped the call, told already while that bound keeps stopping (CSavedBlockRun::Tells).
    bool TellsLuaError() const;
    // Whether the player asked to close the main window (platform::IsCloseRequested): what runs for
    // a stranger's slot then stops at its next look at the clock, and the game's own Lua called in
    // a stranger's playthrough within a few milliseconds, so that the window closes within seconds.
    // Never without a main window, unless a query is given (tests); an empty query puts the main
    // window's back.
    bool IsCloseRequested() const;
    void SetCloseQuery(std::function<bool()> query);
    // Runs once at the start of the next frame (deleting objects from inside their callbacks).
    void Defer(std::function<void()> action) { m_deferred.push_back(std::move(action)); }

    // ---- Sound --------------------------------------------------------------------------
    // Background music, and sound effects and voices; both are replaced at every boot.
    const std::shared_ptr<CSoundManager>& GetMusicManager() const { return m_musicManager; }
    const std::shared_ptr<CSoundManager>& GetEffectManager() const { return m_effectManager; }
    // The music the music tags act on, and the one fading out during a cross-fade; 0 for none.
    int32_t GetMusicSoundId() const { return m_musicSoundId; }
    int32_t GetSecondMusicSoundId() const { return m_secondMusicSoundId; }
    // Effect channel name to the id of the last sound started on it in the effect manager.
    std::map<std::string, int32_t>& GetEffectChannels() { return m_effectChannels; }
    // The effect channels whose playing sound holds the automatic mode's timed wait.
    std::vector<std::string>& GetAutoModeSoundChannels() { return m_autoModeSoundChannels; }
    // The master volumes from "s.bgmvol" and "s.sevol", and the gain of every playing effect
    // channel from "s.segain.<channel>"; a channel whose sound is no longer active is dropped.
    // Every frame and at boot.
    void ApplyVolumes();

    // ---- Message text and click-wait glyphs, per message layer name ---------------------------
    typedef std::map<std::string, std::vector<CTextLayer::CTweenInfo>> TweenListMap;
    const std::string& GetMessageLayerName() const { return m_messageLayerName; }
    // The names [chgmsg] remembered, the last one on top.
    std::vector<std::string>& GetMessageLayerStack() { return m_messageLayerStack; }
    CFontProperty& GetDefaultFont() { return m_defaultFont; }
    // Bottom first; the top is the font in force.
    std::map<std::string, std::deque<CFontProperty>>& GetFontStacks() { return m_fontStacks; }
    // The character tweens with which text appears and a page leaves, and with which the whole
    // page is shown again and hidden ([scein], [sceout], the hide and back-log modes).
    TweenListMap& GetInTweens() { return m_inTweens; }
    TweenListMap& GetOutTweens() { return m_outTweens; }
    TweenListMap& GetShowTweens() { return m_showTweens; }
    TweenListMap& GetHideTweens() { return m_hideTweens; }
    // The back log's settings: the message layer of its page view, whether [rp] writes pages
    // and keeps their fonts, whether the player may open it and what it hides.
    const std::string& GetBackLogLayerName() const { return m_backLogLayerName; }
    bool IsBackLogWrite() const { return m_backLogWrite; }
    bool IsBackLogIncludeFont() const { return m_backLogIncludeFont; }
    bool IsBackLogAllowed() const { return m_backLogAllowed; }
    std::map<std::string, CGlyphInfo>& GetGlyphInfos() { return m_glyphInfos; }
    std::map<std::string, CIconInfo>& GetAutoModeIcons() { return m_autoModeIcons; }
    std::map<std::string, CIconInfo>& GetBackLogIcons() { return m_backLogIcons; }
    // The layer path of the glyph shown now; empty when none is.
    const std::string& GetShownGlyph() const { return m_shownGlyph; }
    // Carries a homing glyph, as its child named "", while it is lent to a message layer.
    const std::shared_ptr<CVordaneLayer>& GetGlyphHolder() const { return m_glyphHolder; }

    // ---- The var tag and what its services read (CVordaneVarTags.cpp) ----------------------
    // A variable's text as it may be shown to a developer (the trace, the debug server's
    // variable dump and single-variable answer): "***" when it is, or holds, a key the
    // scenario signed with; otherwise the text itself.
    std::string RedactSecrets(const std::string& text) const;
    // Remembers a text the scenario used as a key.
    void AddSecret(const std::string& secret);
    // Whether the main window is in full-screen mode; it installs its own answer here.
    bool IsFullScreen() const;
    void SetFullScreenQuery(std::function<bool()> query) { m_fullScreenQuery = std::move(query); }
    // The number of pages the back log holds. When page is one of them (0 the oldest) and the
    // lists are given, they receive that page's recorded font states (bottom of the stack first)
    // and its recorded blocks.
    int32_t ReadBackLogPage(int32_t page, std::deque<CFontProperty>* fonts, std::vector<CScriptBlock>* blocks);

    // ---- Character tweens and text entry ---------------------------------------------------
    // A percentage as a 16.16 scale, each part truncated: 100 gives 65536, 33 gives 21626.
    static int32_t PercentToFixed(int32_t percent);
    // The engine's own bookkeeping in the system variables (its modes, the current message layer,
    // a skipped wait): what a save's blocks cause there is the engine's doing, never charged to
    // the save's budgets.
    void SetEngineVariable(const std::string& name, int32_t value);
    void SetEngineVariable(const std::string& name, const std::string& text);
    // Each change in the text entry: the variable of the store's own table (never a local
    // scope) takes the whole text.
    void SetVariable(const std::string& name, const std::string& text);

private:
    friend struct EngineTestAccess;
    friend class CVordaneSaveHost;
    friend class CVordaneBackLogHost;

    void CreateLua();
    void RegisterTags();
    void BindDefaultKeys();
    void ResetStage();
    void Interpret();
    // Runs the next queued or script block; false when the script ended the game.
    bool RunOneBlock();
    // ExecuteTag's run of a block once it is let in: "$" parameters, the trace, the checks of
    // what runs for a save (CSavedBlockRun), the Lua tag filter, the handler.
    void RunBlock(CScriptBlock& block, bool replay);
    // The block's handler, or the macro of its name.
    void RunHandler(CScriptBlock& block, bool replay);
    // One pass in the statuses 1, 3 and 4; true when the frame's update must end at once.
    bool ExamineWait(bool& stop);
    bool IsWaitOver();
    // In the automatic mode, a timed wait goes on while a sound of a channel that holds the
    // mode plays once.
    bool IsAutoModeHeldBySound();
    void ShowClickGlyph();
    void HideClickGlyph();
    void CallHook(HOOK hook);
    void SaveSystemData(bool force);
    CTextLayer* CurrentMessageLayer() const;
    void EnterHide();
    void LeaveHide();
    void DebugReload();
    // The fade transition of [reset], registered as the screen tween.
    void StartScreenFade(int32_t duration);
    void LogUnknownTag(const CScriptBlock& block);
    // Parses a script read from the file reached, runs its [lua] blocks and stores it under the
    // name stored, which name becomes.
    void StoreScript(std::string& name, const std::string& stored, const std::string& reached,
                     CVordaneParser& parser);
    // When the last LoadScript refused its name (GameCode.h), logs that with the place of the
    // block that named it (or without a place) and returns true.
    bool ReportRefusedScript(const CScriptBlock* block);
    // The position as Jump leaves it, without leaving the open calls.
    bool MoveTo(const std::string& file, const std::string& label);
    // The stored script and block index of a jump or call target, loading the script; TRUE when
    // there is none. Nothing of the current position changes.
    bool FindTarget(const std::string& file, const std::string& label, std::string& target, int32_t& index);
    // Whether a new call is refused: calls nest as deep as they may, none of them left by a jump.
    // ReportFailedCall says so.
    bool IsCallRefused() const;
    // After a new call's position went on the stack past the bound on nesting (and its scope
    // opened): the oldest call that a jump left gives way (logged the first time, with the place
    // of origin).
    void MakeRoomForCall(const CScriptBlock* origin);
    // A call on its way: made puts the callee in place with a scope of its own; a call not made,
    // also one that fails to allocate on its way, leaves the position, its queue and the stack
    // as they were.
    class CCallEntry {
    public:
        // Pushes the current position, without its queue.
        explicit CCallEntry(CVordane& engine);
        ~CCallEntry();
        CCallEntry(const CCallEntry&) = delete;
        CCallEntry& operator=(const CCallEntry&) = delete;
        // The callee becomes the position, with the marks origin hands it (CSavedBlockRun); the
        // queue follows the pushed position.
        void Make(CCaret callee, const CScriptBlock* origin, bool hideGlyph);

    private:
        CVordane& m_engine;
        std::deque<CScriptBlock> m_queue;
        bool m_made = false;
    };
    typedef CScriptLookup::Miss ScriptMiss;
    // Keeps the miss of the name (key as NormalScriptName gives it) while the interpreter runs
    // (m_scriptLookup), then reports it: TRUE.
    bool KeepScriptMiss(const std::string& key, const std::string& name, const ScriptMiss& miss);
    // The stored name of the script a name leads to, found without the disk: the name itself or
    // with ".iet", the same by its text alone, or a spelling met before; nullptr when none is.
    // key becomes the name's NormalScriptName when that was needed.
    const std::string* FindStoredScript(const std::string& name, std::string& key) const;
    // Whether the name simply led to no file since the misses were last forgotten.
    bool IsMissingScript(const std::string& name) const;
    // What a miss tells the caller (m_refusedScript) and the log, each time the name is asked for.
    bool ReportScriptMiss(const std::string& name, const ScriptMiss& miss);
    // Whether a message of the level is written now (a debug mode that logs, and the level).
    bool IsLogged(int level) const { return (m_debugMode == 1 || m_debugMode == 2) && level <= m_debugLevel; }
    // After a call (or an event's jump) that failed: logs why, with the place of the block that
    // made it (or without a place), when the engine knows: calls nested too deep, or a script
    // outside the game. False when the target is simply not there, which the caller reports.
    bool ReportFailedCall(const CScriptBlock* block, CALL_RESULT result);
    // The game's own code may have written a script that was missing a moment ago ([file], its
    // Lua): names that led to none are looked for again.
    void ForgetScriptMisses();
    // The labels of the script a name leads to when it is loaded already; nullptr otherwise.
    // Nothing is looked up on the disk.
    const std::unordered_map<std::string, int32_t>* FindLoadedLabels(const std::string& name) const;
    // Works m_macroSearch out again when the list, the scripts or the misses changed: true then.
    bool UpdateMacroSearch();

    // The Lua seam: the only places that reach the Lua state (with the public ones above).
    bool LuaFilterTag(const CScriptBlock& block, int* skip);

    // The marks (CScriptBlock::MARK) that Lua's blocks take while Lua runs for a block.
    struct LuaOrigin {
        uint8_t marks = 0;
    };
    // The Lua the engine runs now, as a message names it: what runs it (a hook's key, "calllua",
    // "TagFilter") and the function or tag; no key outside such a call.
    struct LuaIssuer {
        const char* key = nullptr;
        std::string name;
    };
    // Lua run on behalf of a block: in a stranger's playthrough the block's marks join those of the
    // Lua around it until the object goes, so a filter or [calllua] of a marked block cannot issue
    // unmarked blocks. The issuer is the innermost one.
    class CLuaOnBehalf {
    public:
        CLuaOnBehalf(CVordane& engine, const LuaOrigin& origin, const char* key, const std::string& name);
        CLuaOnBehalf(CVordane& engine, const CScriptBlock& block, const char* key, const std::string& name);
        ~CLuaOnBehalf();
        CLuaOnBehalf(const CLuaOnBehalf&) = delete;
        CLuaOnBehalf& operator=(const CLuaOnBehalf&) = delete;

    private:
        CVordane& m_engine;
        LuaOrigin m_saved;
        LuaIssuer m_savedIssuer;
    };
    // The hook names with the marks of whoever named each.
    struct HookNaming {
        std::string names[HOOK_COUNT];
        LuaOrigin origins[HOOK_COUNT];
    };
    HookNaming GetHookNaming() const;
    // After a slot's hook names were read in: a hook the slot left as the game had named it when
    // the load began keeps the marks it had; one the slot named otherwise is a save's.
    void MarkHooksFromSaveFile(const HookNaming& atLoad);

    // Tag handlers of this part.
    void TagGoto(CScriptBlock& block, bool replay);
    void TagIf(CScriptBlock& block, bool replay);
    void TagJump(CScriptBlock& block, bool replay);
    void TagCall(CScriptBlock& block, bool replay);
    void TagReturn(CScriptBlock& block, bool replay);
    void TagExit(CScriptBlock& block, bool replay);
    void TagStop(CScriptBlock& block, bool replay);
    void TagTag(CScriptBlock& block, bool replay);
    void TagLua(CScriptBlock& block, bool replay);
    void TagCallLua(CScriptBlock& block, bool replay);
    void TagCallNative(CScriptBlock& block, bool replay);
    void TagReset(CScriptBlock& block, bool replay);
    void TagMacroAdd(CScriptBlock& block, bool replay);
    void TagMacroDel(CScriptBlock& block, bool replay);
    // Every name of the tag table whose handler is not built yet.
    void TagNotAvailable(CScriptBlock& block, bool replay);

    // Message text tags and the click-wait glyph tag (CVordaneTextTags.cpp).
    void ResetTextState();
    void TagPrint(CScriptBlock& block, bool replay);
    void TagRt(CScriptBlock& block, bool replay);
    void TagRp(CScriptBlock& block, bool replay);
    void TagAt(CScriptBlock& block, bool replay);
    void TagWait(CScriptBlock& block, bool replay);
    void TagFontDefault(CScriptBlock& block, bool replay);
    void TagFontInit(CScriptBlock& block, bool replay);
    void TagFont(CScriptBlock& block, bool replay);
    void TagFontEnd(CScriptBlock& block, bool replay);
    void TagProhibit(CScriptBlock& block, bool replay);
    void TagIndent(CScriptBlock& block, bool replay);
    void TagRuby(CScriptBlock& block, bool replay);
    void TagRubyEnd(CScriptBlock& block, bool replay);
    void TagLink(CScriptBlock& block, bool replay);
    void TagLinkEnd(CScriptBlock& block, bool replay);
    void TagLinkReset(CScriptBlock& block, bool replay);
    void TagLinkDisable(CScriptBlock& block, bool replay);
    void TagChgMsg(CScriptBlock& block, bool replay);
    void TagChgMsgEnd(CScriptBlock& block, bool replay);
    void TagGlyph(CScriptBlock& block, bool replay);
    // The save data, which keeps the tags and the page-start state that rebuild each page.
    CSaveData& PageRecords();
    // Appends the block to the current message layer's page records, holding the charge taken
    // for it, or charging it now (CKeptCharge) when none was. TRUE when refused: not recorded.
    bool RecordPageTag(const CScriptBlock& block, CKeptCharge charge = CKeptCharge());
    // Queues a click wait, a page end and then the given blocks, ahead of the next script block.
    void QueuePageBreak(const std::vector<CScriptBlock>& after);
    void SetMessageLayerFont(const CFontProperty& font);
    // The in-tweens of the current message layer on the text printed since the last start
    // (at once while skipping, unless evenWhileSkipping): [@], [stop], [wait]. The page records
    // the start.
    void StartAppearanceTweens(bool evenWhileSkipping = false);
    // TRUE when the stage could not make a new layer (past the memory budget in force): nothing
    // changes then.
    bool SwitchMessageLayer(const CScriptBlock& block, const std::string& name, int mode);
    // The tag of the block that runs next: the front of the queue, else the script's next
    // block; empty after the last block.
    std::string NextBlockTag() const;
    void ShowAutoModeIndicator(bool on);

    // Character tween and back-log tags, and the back log's page view (CVordaneBackLogTags.cpp).
    void TagSceTween(CScriptBlock& block, bool replay);
    void TagSceIn(CScriptBlock& block, bool replay);
    void TagSceOut(CScriptBlock& block, bool replay);
    void TagWriteBackLog(CScriptBlock& block, bool replay);
    void TagBackLogLayer(CScriptBlock& block, bool replay);
    // [rp]: the ended page of the current message layer goes to the back log when it is written.
    void WritePageToBackLog(const CScriptBlock& block);
    // The back-log action: the page view in the back-log message layer. False when it cannot
    // open (no such layer, no page), and nothing changes then.
    bool OpenBackLog();
    // Status 6: the player steps through the pages, or closes the view.
    void ExamineBackLog();
    void CloseBackLog();
    // The message layer shows its page again with its show tweens, or hides it with its hide
    // tweens ([scein], [sceout], the hide and back-log modes).
    void RestartPageTweens(const TweenListMap& lists);

    // The var tag (CVordaneVarTags.cpp).
    void TagVar(CScriptBlock& block, bool replay);

    // Layer tags (CVordaneLayerTags.cpp).
    void TagLyc(CScriptBlock& block, bool replay);
    void TagLyDel(CScriptBlock& block, bool replay);
    void TagLyProp(CScriptBlock& block, bool replay);
    void TagLyDrag(CScriptBlock& block, bool replay);
    void TagLyEdit(CScriptBlock& block, bool replay);
    void TagAnime(CScriptBlock& block, bool replay);
    void TagFlip(CScriptBlock& block, bool replay);
    // Takes the layer and everything below it out of the edited page, with their records
    // unless replaying; in debug mode the surface memory is reported.
    void RemoveLayer(const std::string& id, bool replay);
    // Sound tags (CVordaneSoundTags.cpp).
    void TagSPlay(CScriptBlock& block, bool replay);
    void TagSFadeOut(CScriptBlock& block, bool replay);
    void TagSXFade(CScriptBlock& block, bool replay);
    void TagSFade(CScriptBlock& block, bool replay);
    void TagSPan(CScriptBlock& block, bool replay);
    void TagSePlay(CScriptBlock& block, bool replay);
    void TagSeFadeOut(CScriptBlock& block, bool replay);
    void TagSeFade(CScriptBlock& block, bool replay);
    void TagSePan(CScriptBlock& block, bool replay);
    void TagVoice(CScriptBlock& block, bool replay);
    void TagVoiceEnd(CScriptBlock& block, bool replay);
    // The video tag (CVordaneVideoTags.cpp): a full-screen video the engine waits for, or an MJA
    // movie in a layer.
    void TagVideo(CScriptBlock& block, bool replay);
    void PlayVideoLayer(const CScriptBlock& block, bool replay);
    // The wait of a full-screen video, once per frame: over when the video has ended or is
    // skipped as the skip mode allows.
    void ExamineVideoWait();
    // The sound objects of construction: loaders over the stage's files, one player factory for
    // the game window, and the two managers.
    void CreateSound();
    // Boot: no music, no channels, and new managers, which silences every sound.
    void ResetSound();
    // Plays the new music of [splay] and [sxfade] after its load, with gain, pan and fade-in;
    // records the music loop unless replaying. refusals: the save budget's count before the load.
    void StartMusic(CScriptBlock& block, bool replay, uint64_t refusals);
    void LogMissingSound(const CScriptBlock& block);
    // Transition and screenshot tags (CVordaneTransTags.cpp).
    void TagTrans(CScriptBlock& block, bool replay);
    void TagTakeSs(CScriptBlock& block, bool replay);
    void TagSaveSs(CScriptBlock& block, bool replay);
    // Starts the rule transition of [trans type=2]; false (logged) when the rule image is
    // missing or not grey.
    bool StartRuleTransition(const CScriptBlock& block);
    // Stops the running screen tween without its finish handler.
    void StopScreenTween();
    // Scenario HTTP requests (CVordaneHttpTags.cpp): [httpget] and [httppost].
    void TagHttpGet(CScriptBlock& block, bool replay);
    // System and interface tags (CVordaneSystemTags.cpp).
    void TagDebug(CScriptBlock& block, bool replay);
    void TagDebugPrint(CScriptBlock& block, bool replay);
    void TagDebugReload(CScriptBlock& block, bool replay);
    void TagDialog(CScriptBlock& block, bool replay);
    void TagCaption(CScriptBlock& block, bool replay);
    // [statusbar], [direction] and [vibrate]: nothing on this platform.
    void TagStatusBar(CScriptBlock& block, bool replay);
    void TagDirection(CScriptBlock& block, bool replay);
    void TagVibrate(CScriptBlock& block, bool replay);
    void TagOpenBrowser(CScriptBlock& block, bool replay);
    void TagKeyConfig(CScriptBlock& block, bool replay);
    void TagMouse(CScriptBlock& block, bool replay);
    void TagAutoSave(CScriptBlock& block, bool replay);
    void TagRClick(CScriptBlock& block, bool replay);
    void TagSave(CScriptBlock& block, bool replay);
    void TagLoad(CScriptBlock& block, bool replay);
    void TagUnison(CScriptBlock& block, bool replay);
    // Makes the password of a [unison] block (its value once "$" is expanded) a secret, so that
    // neither the trace nor the debug server ever shows it; called before the block is traced.
    void AddUnisonSecret(const CScriptBlock& block);
    void TagSlider(CScriptBlock& block, bool replay);
    void TagUiDel(CScriptBlock& block, bool replay);
    void TagFile(CScriptBlock& block, bool replay);
    // The dialog's answer: the result and the text (cut to the asked size) into the variables
    // [dialog] named, then the wait ends.
    void OnDialogClosed(int32_t button, const std::string& text);
    // Text entry ([ime], CVordaneTextEntryTags.cpp).
    void TagIme(CScriptBlock& block, bool replay);
    // Enter in the text entry: the entry is deleted at the next frame and the wait ends.
    void OnImeFinished();
    // Places the text field at the text-entry rectangle through the screen transform (window
    // pixels truncated, or rounded), with a text that replaces its own when not empty. TRUE ON
    // FAILURE (no field, or its window could not be made).
    bool PlaceTextField(const std::string& utf8Text, bool rounded);

    // Layer and engine event tags (CVordaneEventTags.cpp).
    void TagLyEvent(CScriptBlock& block, bool replay);
    void TagSetOnClick(CScriptBlock& block, bool replay);
    void TagDelOnClick(CScriptBlock& block, bool replay);
    // A handler that hands the block to OnEvent for as long as this engine exists. It keeps one
    // copy of the block, holding the charge of that copy (CSaveData::ChargeCopy) while it lives.
    std::function<void()> BindEvent(ILayer::EVENT_TYPE kind, bool penetration, const CScriptBlock& block,
                                    CKeptCharge charge = CKeptCharge());
    // The sound of an effect channel in the effect manager; 0 for a channel not in the map.
    int32_t EffectChannelSound(const std::string& channel) const;

    // Tween tags (CVordaneTweenTags.cpp).
    void TagLyTween(CScriptBlock& block, bool replay);
    void TagLyTweenDel(CScriptBlock& block, bool replay);
    void TagTweenSet(CScriptBlock& block, bool replay);
    void TagTweenSetEnd(CScriptBlock& block, bool replay);
    // The end of a [lytween sync] wait for the tween registered under id: the position that
    // waits for it runs again (the current one at once, a stacked one when it is returned to).
    void EndTweenWait(int32_t id);
    // Drops the tween set being filled, nothing of it having run.
    void ResetTweenSet();

    // Mode tags (CVordaneModeTags.cpp).
    void TagAutoMode(CScriptBlock& block, bool replay);
    void TagSkip(CScriptBlock& block, bool replay);
    void TagAlreadyRead(CScriptBlock& block, bool replay);
    void TagHide(CScriptBlock& block, bool replay);
    void TagBackLog(CScriptBlock& block, bool replay);
    void TagExec(CScriptBlock& block, bool replay);
    // Status 4 until the next frame: after a cut, and for a request of [exec] to be served at
    // the next click wait or stop.
    void WaitOneFrame();

    // Members in construction order; the destructor releases them in reverse.
    std::shared_ptr<CStage> m_stage;
    // A click and a rollover event taken in this frame (by a handler without penetration).
    bool m_clickTaken;
    bool m_rolloverTaken;
    bool m_autoModeAllowed;
    bool m_autoMode;
    bool m_skipAllowed;
    bool m_commandSkip;
    bool m_controlSkip;
    TagTable m_tagTable;
    CInput* m_input;
    std::shared_ptr<CVordaneKeyConfig> m_keyConfig;
    std::shared_ptr<CVordaneVariables> m_variables;
    // What the back log asks of the engine; made before the back log and released after it.
    std::unique_ptr<CVordaneBackLogHost> m_backLogHost;
    std::shared_ptr<CBackLog> m_backLog;
    // What the save data reaches of the engine; made before the save data and released after it.
    std::unique_ptr<CVordaneSaveHost> m_saveHost;
    std::shared_ptr<CSaveData> m_saveData;
    uint32_t m_currentTime;
    std::vector<std::function<void()>> m_deferred;
    std::mt19937 m_random;
    std::uniform_int_distribution<int32_t> m_randomRange;
    int32_t m_charset;
    ScriptMap m_scripts;
    LabelMap m_labels;
    std::vector<std::string> m_macroFiles;
    ReadMap m_alreadyRead;
    bool m_alreadyReadPublished;
    CCaret m_caret;
    std::deque<CCaret> m_callStack;
    std::deque<CScriptBlock> m_pendingEvents;
    // Which stored script each name and file reaches, and the names that reached none.
    CScriptLookup m_scriptLookup;
    // The name the last LoadScript refused ("" when it did not): the caller knows which block
    // named it.
    std::string m_refusedScript;
    // The macro files in the order a macro call searches them, newest first, each file once
    // whatever the names that lead to it, without the names that led to no script since the
    // misses were last forgotten (UpdateMacroSearch).
    struct MacroFile {
        // In m_macroFiles.
        std::size_t index;
        // Of its script; nullptr until it is loaded.
        const std::unordered_map<std::string, int32_t>* labels;
    };
    std::vector<MacroFile> m_macroSearch;
    bool m_macroFilesChanged = true;
    uint64_t m_macroSearchGeneration = 0;
    uint64_t m_macroSearchBuilds = 0;
    // How many of the oldest positions on the call stack belong to calls that a jump left
    // (a menu that jumps back to its loop): they are never returned to.
    std::size_t m_leftCalls = 0;
    // Whether the log has told that a left call gave way; once a run is enough.
    bool m_gaveWayLogged = false;
    int32_t m_autoSaveMode;
    char m_logBuffer[10240];
    std::string m_debuggerText;
    int32_t m_debugMode;
    int32_t m_debugLevel;
    int32_t m_debugServerPort;
    std::map<int32_t, CScriptBlock> m_keyPushHandlers;
    CScriptBlock m_engineEvents[EVENT_COUNT];
    // What the key handlers and engine events a save's blocks set hold of its budget
    // (CSaveData::ChargeRecord), given back when they are replaced or deleted.
    std::map<int32_t, CKeptCharge> m_keyPushCharges;
    CKeptCharge m_engineEventCharges[EVENT_COUNT];
    std::shared_ptr<CSoundLoaders> m_soundLoaders;
    std::shared_ptr<ISoundPlayerFactory> m_playerFactory;
    std::shared_ptr<CSoundManager> m_musicManager;
    int32_t m_musicSoundId;
    int32_t m_secondMusicSoundId;
    std::shared_ptr<CSoundManager> m_effectManager;
    std::map<std::string, int32_t> m_effectChannels;
    std::string m_hookNames[HOOK_COUNT];
    LuaOrigin m_hookOrigins[HOOK_COUNT];
    LuaOrigin m_luaOrigin;
    LuaIssuer m_luaIssuer;
    // How many blocks run now one inside another (a [tag], Lua's tags, [calllua]).
    int32_t m_nestedBlocks = 0;
    // The innermost block running now (ExecuteTag), whose place a refusal of what it set going
    // (the game's Lua it runs) names; nullptr between blocks.
    const CScriptBlock* m_runningBlock = nullptr;
    // The rules, the budget and the catch of what runs for a save file.
    std::unique_ptr<CSavedBlockRun> m_savedRun;
    std::shared_ptr<CVordaneHttp> m_http;
    std::shared_ptr<CDebugActorFactory> m_debugActorFactory;
    std::shared_ptr<CServerSocket> m_debugServer;
    // The message and input box of [dialog], and the variables its answer goes to.
    std::shared_ptr<CDialog> m_dialog;
    std::string m_dialogResultVariable;
    std::string m_dialogTextVariable;
    int32_t m_dialogTextSize;
    // Text entry of [ime]: where the text field lies on the logical screen, and the entry
    // objects, deleted at the frame after Enter.
    CRect m_textEntryRect;
    std::unique_ptr<CTextField> m_textField;
    std::unique_ptr<CIme> m_ime;
    std::shared_ptr<CLua> m_lua;
    std::shared_ptr<CProcessCommunication> m_debuggerChannel;
    // How the playing full-screen video may be skipped: 0 not at all, 1 by the decide action or
    // while skipping, 2 by the right-click action.
    int32_t m_videoSkipMode;
    // Mode settings of the mode tags.
    bool m_autoModeStopByClick;
    bool m_autoModeStopByStop;
    std::vector<std::string> m_autoModeSoundChannels;
    bool m_skipUnreadAllowed;
    bool m_alreadyReadTracking;
    bool m_hideAllowed;
    std::set<std::string> m_hideLayers;
    // The back log's settings; the back log itself reads them.
    std::string m_backLogLayerName;
    bool m_backLogIncludeFont;
    bool m_backLogAllowed;
    std::set<std::string> m_backLogHideLayers;
    bool m_backLogWrite;
    // Requests of [exec] and the right-click script.
    bool m_rclickRequest;
    bool m_hideRequest;
    bool m_backlogRequest;
    bool m_rclickAllowed;
    std::string m_rclickFile;
    bool m_inRclick;
    int32_t m_rclickDepth;
    // Registry id of the screen transition's tween; 0 when none.
    int32_t m_screenTween;
    // Set while [load] with a transition reads its slot: the transition, not the load, shows the
    // rebuilt page.
    bool m_loadRevealedByTransition;
    // Set by a load's replay for the one record it replays: the layer a blend's record read as
    // play had it, where that is not the layer its name finds in the tree (null: no picture).
    class CReplayedSource {
    public:
        bool set = false;
        std::shared_ptr<CLayerSet> node;
    };
    CReplayedSource m_replayedSource;
    // While a load replays the layer records: the copies its edits made of the images they edited.
    // Each is its layer's alone, and nothing runs between the records that could hold it, so a
    // later edit of one is made where it stands.
    std::map<const ISurface*, std::weak_ptr<ISurface>> m_replayedCopies;
    // The [lytween] tags between [tweenset] and [/tweenset], with the ids they name.
    std::unique_ptr<CTweenQueue> m_tweenSet;
    std::set<std::string> m_tweenSetTargets;
    // A [lytween sync] in the set: [/tweenset] waits for the whole set.
    bool m_tweenSetSync;
    // Bound handlers (layers, tweens, sounds) may outlive the engine: they act only while it lives.
    std::shared_ptr<int> m_alive;

    CWindow* m_mainWindow;
    std::function<void()> m_fullScreenSwitch;
    std::function<bool()> m_fullScreenQuery;
    // Asks whether the player asked to close the window (SetCloseQuery).
    std::function<bool()> m_closeQuery;
    // The keys the scenario signed with, hidden wherever variables are shown.
    CSecretValues m_secrets;
    // Variables that a loaded script signs with ("$t.key" as the key): what is stored in them is
    // a key, hidden from the trace of the tag that stores it.
    std::set<std::string> m_keyVariables;
    std::function<void(const std::string&)> m_logOutput;
    // Counts transition ends, so a skipped transition is ended exactly once.
    uint32_t m_transitionEnds;
    bool m_exitSaved;
    // Whether the boot log told where the saves go when start-up could not use the save directory.
    bool m_saveDirectoryReported = false;

    // Message text and click-wait glyphs.
    std::string m_messageLayerName;
    std::vector<std::string> m_messageLayerStack;
    CFontProperty m_defaultFont;
    std::map<std::string, std::deque<CFontProperty>> m_fontStacks;
    TweenListMap m_inTweens;
    TweenListMap m_outTweens;
    TweenListMap m_showTweens;
    TweenListMap m_hideTweens;
    // Between [ruby] and [/ruby] printed text only gathers in the base text.
    bool m_rubyOpen = false;
    std::string m_rubyText;
    std::string m_rubyBase;
    // What a save's blocks grew the base text by is charged (memory only) until the next [ruby].
    CKeptCharge m_rubyBaseCharge;
    std::map<std::string, CIconInfo> m_autoModeIcons;
    std::map<std::string, CIconInfo> m_backLogIcons;
    std::map<std::string, CGlyphInfo> m_glyphInfos;
    std::shared_ptr<CVordaneLayer> m_glyphHolder;
    std::string m_shownGlyph;
    // How the shown glyph was shown, and to which text layer a homing one was lent: hiding
    // undoes exactly that, whatever the settings or the current message layer are by then.
    bool m_shownGlyphHoming = false;
    std::weak_ptr<CTextLayer> m_glyphLentTo;
};

} // namespace vordane
