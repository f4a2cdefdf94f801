#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace vordane {

class CScriptBlock;
class CSerializer;
class CVordaneVariables;

// What the save data needs of the engine that owns it, and nothing more, so that the save
// data builds and runs without the engine.
class ISaveDataHost {
public:
    // Script file name to the indices of its blocks already read.
    typedef std::map<std::string, std::set<int32_t>> ReadMap;

    enum HOOK : int32_t {
        HOOK_ON_SAVE = 0,
        HOOK_ON_LOAD = 1,
    };

    // The records of tags a slot holds, which a loaded slot replays.
    enum RECORD_KIND : int32_t {
        RECORD_PAGE = 0,
        // The page-start and the current-page [prohibit] of each message layer.
        RECORD_PAGE_START_PROHIBIT,
        // The same for [indent].
        RECORD_PAGE_START_INDENT,
        RECORD_LAYER,
        RECORD_SOUND_LOOP,
        RECORD_MUSIC_LOOP,
    };

    // Blocks read from a slot, not owned.
    typedef std::vector<const CScriptBlock*> BlockList;

    virtual ~ISaveDataHost() = default;

    // The engine's current variable store. Loading a slot replaces the store, so the save data
    // asks for it anew every time.
    virtual CVordaneVariables& GetVariables() = 0;
    virtual ReadMap& GetAlreadyRead() = 0;
    // The Lua function called for the hook; empty when none is set. The save data clears it
    // when a call fails, so a broken hook is reported once.
    virtual std::string& GetHookName(HOOK hook) = 0;
    // Calls the hook's Lua function (name) with one table of the parameters, on behalf of
    // whoever named the hook. TRUE ON FAILURE; error then holds Lua's message.
    virtual bool CallLuaFunction(HOOK hook, const std::string& name, const std::map<std::string, std::string>& params,
                                 std::string& error) = 0;
    // One line for the engine's log at the level (1 errors), in the game's charset.
    virtual void LogMessage(int32_t level, const std::string& text) = 0;

    // Writes the engine's own fields of a slot record that come before the recorded tags the
    // save data keeps (24, 25, 26, 28, 29, 53, 66, 67, 75, 76), then those that follow them.
    virtual void WriteEngineState(CSerializer& archive, bool withBackLog) = 0;
    virtual void WriteEngineStateEnd(CSerializer& archive, bool withBackLog) = 0;
    // Resets the engine as at boot and reads its fields of a slot record back, the variables
    // into a new store. TRUE when the record is damaged: the engine must then still be as it
    // was, so it reads everything before it changes anything. recorded holds the blocks of the
    // save data's records read from the same slot: a slot any of whose blocks, these or the
    // engine's own, CSaveData::HoldsMalformedBlock refuses is damaged.
    virtual bool ReadEngineState(CSerializer& archive, const BlockList& recorded) = 0;
    // Reads the engine's fields of a slot record exactly as ReadEngineState does, changing
    // nothing. TRUE when the record is damaged.
    virtual bool CheckEngineState(CSerializer& archive, const BlockList& recorded) = 0;
    // Whether the last ReadEngineState refused its slot at one of the engine's bounds (a list
    // longer than a stranger's playthrough holds) and logged that bound's line: the slot is then
    // not called damaged.
    virtual bool ToldBoundRefusal() const { return false; }
    // Whether a block of a slot's record may stay there, to be replayed and handed to the
    // scenario's queries. The save data drops the others (the host logs them) as soon as the
    // engine has read the slot, before anything of the slot runs.
    virtual bool MayKeepRecord(RECORD_KIND kind, const CScriptBlock& block) = 0;
    // Called once a slot's fields and then the global and system data have been read: the
    // engine publishes its system variables and rebuilds the screen from the recorded tags.
    virtual void RestoreLoadedState() = 0;
    // What the sizes that a slot's layer records and its own fields state tell of loading it.
    enum STATED_SIZE : int32_t {
        STATED_FITS = 0,
        // A field that states them is damaged: so is the slot.
        STATED_DAMAGED,
        // Loading it would build more than the engine lets a save build: refused at that bound.
        STATED_TOO_LARGE,
    };
    // Judges the slot by those sizes, read from archive, changing nothing. Called before either
    // ReadEngineState or CheckEngineState.
    virtual STATED_SIZE JudgeStatedSize(CSerializer&, const BlockList&) { return STATED_FITS; }
    // Logs that a slot is refused as STATED_TOO_LARGE, with the line of the bound it passes.
    virtual void ReportStatedTooLarge() {}

protected:
    ISaveDataHost() = default;
    ISaveDataHost(const ISaveDataHost&) = default;
    ISaveDataHost& operator=(const ISaveDataHost&) = default;
};

} // namespace vordane
