#pragma once

#include <map>
#include <string>
#include <vector>

#include "classes/common/script/CScriptBlock.h"
#include "projects/vordane/save/CSaveData.h"
#include "projects/vordane/save/ISaveDataHost.h"

namespace vordane {

class CSerializer;
class CVordane;

// The engine as the save data sees it: its variables, its already-read record, its Lua hooks
// and log, and the engine's own fields of a save slot. A slot holds the modes and settings,
// the script position with the call stack, the text settings of the message layers, the event
// blocks and hook names, the slot's variables and the back log; the screen is rebuilt from the
// tags the save data records.
//
// A slot is outside input (players share them, a save server sends them): what it holds is
// checked before it is used. A slot whose position lies outside the game's scripts is refused
// (ScriptNames.h), as is one that holds a malformed block (CSaveData::HoldsMalformedBlock), and of
// the recorded tags (the back log's pages too) only those that record themselves in each kind of
// record and that a slot may run (SaveFileRules.h) are kept and replayed.
class CVordaneSaveHost : public ISaveDataHost {
public:
    explicit CVordaneSaveHost(CVordane& engine);
    ~CVordaneSaveHost() override;
    CVordaneSaveHost(const CVordaneSaveHost&) = delete;
    CVordaneSaveHost& operator=(const CVordaneSaveHost&) = delete;

    // Whether a recorded tag of this name may be replayed from a record of the kind: the tags
    // whose handlers record themselves there.
    static bool MayReplay(RECORD_KIND kind, const std::string& tag);

    CVordaneVariables& GetVariables() override;
    ReadMap& GetAlreadyRead() override;
    std::string& GetHookName(HOOK hook) override;
    bool CallLuaFunction(HOOK hook, const std::string& name, const std::map<std::string, std::string>& params,
                         std::string& error) override;
    void LogMessage(int32_t level, const std::string& text) override;

    void WriteEngineState(CSerializer& archive, bool withBackLog) override;
    void WriteEngineStateEnd(CSerializer& archive, bool withBackLog) override;
    bool ReadEngineState(CSerializer& archive, const BlockList& recorded) override;
    bool CheckEngineState(CSerializer& archive, const BlockList& recorded) override;
    bool ToldBoundRefusal() const override { return m_toldBoundRefusal; }
    // The tags that record themselves in the kind of record, when a slot may run them.
    bool MayKeepRecord(RECORD_KIND kind, const CScriptBlock& block) override;
    void RestoreLoadedState() override;
    // Counts what the replay charges for what the layer records state, and for the message layers
    // the slot keeps in the layer tree, which it makes first of all (ReplayScreen reserves the
    // layers' part while it makes the rest): a slot that passes gets them all. What the pages and
    // the files make (text, pictures, movies, sounds, the fonts that message layers map) is
    // charged as the replay meets it.
    STATED_SIZE JudgeStatedSize(CSerializer& archive, const BlockList& layerRecords) override;
    // The memory bound's own line (CSavedBlockRun), without a place.
    void ReportStatedTooLarge() override;

private:
    // Reads the fields; only with apply does the engine take them. TRUE when damaged, or past a
    // bound of a stranger's lists.
    bool ReadEngineState(CSerializer& archive, const BlockList& recorded, bool apply);
    // Refuses the slot being read at the bound of a list, of count entries: logged with the bound's
    // own line when the engine is to take it (apply). TRUE.
    bool RefuseAtListBound(const CSerializer& archive, const char* const (&line)[2], std::size_t count, bool apply);
    // The modes the game had when a load began.
    struct CModesAtLoad {
        int32_t autoSaveMode;
        int32_t debugMode;
        int32_t debugLevel;
    };
    // Names, statuses and keys of the loaded slot that cannot be used are logged and
    // replaced by harmless ones; a stranger's slot's log settings and automatic save may only be
    // lower than the game's when the load began.
    void CheckLoadedState(const CModesAtLoad& atLoad);
    // A call-stack position whose script was edited since the save is moved to the block it
    // stood on, found again by its line, tag and parameters; logged either way.
    void RepairCallStack();
    // Rebuilds the screen from the recorded tags, with the interpreter in the loading status.
    void ReplayScreen();
    // Rebuilds the page of the current message layer, the engine's current one by name, from
    // its records and the tween starts among them, with how long each start's tweens had run
    // when the page was last laid out after it (CSaveData::GetPageTweenRuns).
    void ReplayPage(const std::string& name, const std::vector<CScriptBlock>& blocks,
                    const CSaveData::TweenStarts& starts, const std::vector<uint32_t>& runs);
    // Runs a kept record's block (MayKeepRecord) with the replay flag.
    void Replay(const CScriptBlock& block);
    // Replays the layer records but the tree's [lyc] (made first), in the order play made them. A
    // gone layer's records build it apart from the tree, from its [lyc] on, until the last record
    // that reads it; a blend draws the layer its record read.
    void ReplayLayerRecords(const std::vector<CSaveData::CReplayedRecord>& records);
    // One of our UTF-8 messages, in the game's charset, at level 1.
    void LogError(const char* utf8Message, const std::string& detail);

    CVordane& m_engine;
    // The message layers the loaded slot had placed in the layer tree.
    std::vector<std::string> m_layeredMessageLayers;
    bool m_toldBoundRefusal = false;
};

} // namespace vordane
