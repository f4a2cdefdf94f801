#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "classes/common/geometry/CPoint.h"
#include "classes/common/script/LuaHooks.h"

namespace vordane {

class CScriptBlock;

// What the Lua binding asks of the engine and of the input service. The program's adapter
// forwards every call to CVordane and CInput; tests hand CLua a fake instead.
class ILuaEngine {
public:
    // The engine's hook names, in the engine's order.
    enum HOOK : int32_t {
        HOOK_ENTER_FRAME = LUA_HOOK_ENTER_FRAME,
        HOOK_CLICK_WAIT_IN = LUA_HOOK_CLICK_WAIT_IN,
        HOOK_CLICK_WAIT_OUT = LUA_HOOK_CLICK_WAIT_OUT,
        HOOK_SAVE = LUA_HOOK_SAVE,
        HOOK_LOAD = LUA_HOOK_LOAD,
    };

    // A script position as Lua sees it.
    typedef std::pair<std::string, int32_t> Position;

    virtual ~ILuaEngine() = default;

    // Executes the block at once (not a replay).
    virtual void ExecuteTag(const CScriptBlock& block) = 0;
    // Appends the block to the current position's queued blocks.
    virtual void EnqueueTag(const CScriptBlock& block) = 0;
    // The expression's value over the engine's variables; "" when it cannot be evaluated.
    virtual std::string Compute(const std::string& expression) = 0;

    virtual int32_t GetScriptStatus() = 0;
    // Only the position's fields: the old status becomes the previous status.
    virtual void SetScriptStatus(int32_t status) = 0;
    // The call stack from its bottom, then the current position.
    virtual std::vector<Position> GetScriptStack() = 0;
    virtual void SetScriptFile(const std::string& file) = 0;
    virtual void SetScriptIndex(int32_t index) = 0;
    // The block of a loaded script, or null when the script is not loaded under exactly that
    // name or the index is not below its block count (compared unsigned).
    virtual const CScriptBlock* FindScriptBlock(const std::string& file, int32_t index) = 0;
    virtual void SetHookName(HOOK hook, const std::string& name) = 0;

    // 0..65535 from the engine's random generator.
    virtual int32_t Random() = 0;
    // One line of the engine's log at the level.
    virtual void Log(int32_t level, const std::string& text) = 0;
    // One of our UTF-8 message texts in the game's charset.
    virtual std::string GameText(const std::string& utf8) = 0;

    // The input service's answers; codes are 0..255.
    virtual bool IsPush(int32_t key) = 0;
    virtual bool IsDown(int32_t key) = 0;
    virtual bool IsDownEdge(int32_t key) = 0;
    virtual bool IsUpEdge(int32_t key) = 0;
    virtual bool IsDecide(int32_t key) = 0;
    // In logical screen coordinates.
    virtual CPoint GetMousePoint() = 0;
    // Whether the game's Lua may not open (for writing when writes is set), remove or rename the
    // file of the name (a name as Lua's io and os libraries take it). TRUE when refused, which the
    // host logs.
    virtual bool RefusesLuaFile(const std::string& /*name*/, bool /*writes*/) { return false; }
    // Whether the game's Lua may change no file now (a stranger's playthrough): then a write through
    // a file handle it holds, to a file it did not make in that play, and a temporary file made by
    // name, are judged as a file opened for writing (RefusesLuaFile, which tells a refusal). Silent.
    virtual bool RefusesLuaWrites() { return false; }
    // Whether the game's Lua may not load the plug-in of the name now (package.loadlib, require's
    // search of libraries). TRUE when refused, which the host logs.
    virtual bool RefusesPlugin(const std::string& /*name*/) { return false; }
    // Whether the game's Lua may not start a program now (os.execute, io.popen). TRUE when refused,
    // which the host logs.
    virtual bool RefusesLuaCommand(const std::string& /*command*/) { return false; }

    // The folders that the game's Lua files are judged by, native absolute paths ("" for none):
    // below the game's and the save folder a write never follows a link, and nothing the game
    // names opens or changes the player's data folder.
    struct FileFolders {
        std::string game;
        std::string save;
        std::string player;
    };
    virtual FileFolders GetFileFolders() { return FileFolders(); }
    // The line of the bound that stopped a call of the game's Lua made for a save (its memory, or
    // its work and time: CLuaCharge), for the call's error. The bounds' refusals so far count as
    // told by it. told, when given, receives whether the log tells that line now: once while the
    // bound keeps stopping calls, as every bound's line; without it (the stopped call ending) only
    // the refusals made since count as told.
    virtual std::string TakeLuaStopLine(bool /*memory*/, bool* told)
    {
        if (told != nullptr) {
            *told = true;
        }
        return std::string();
    }
    // Whether the game's own calls, which no bound stops, look as they run for the player's close
    // of the window (IsCloseRequested): while a stranger's playthrough lasts, whose position may
    // stand on any of the game's lines. Asked as each call begins.
    virtual bool WatchesClose() { return false; }
    // Whether the player asked to close the window, and the line of a call it stops (told, as
    // above, whether the log tells it now).
    virtual bool IsCloseRequested() { return false; }
    virtual std::string TakeLuaCloseLine(bool* told)
    {
        *told = true;
        return std::string();
    }
};

} // namespace vordane
