#pragma once

#include <map>
#include <string>

#include "projects/vordane/save/ISaveDataHost.h"

namespace vordane {

class CSerializer;
class CVordane;

// The engine as the save data sees it: its variables, its already-read record, its Lua hooks
// and log, and the engine's own fields of a save slot. A slot holds the modes and settings,
// the script position with the call stack, the event blocks and hook names, and the slot's
// variables; the screen is rebuilt from the tags the save data records.
class CVordaneSaveHost : public ISaveDataHost {
public:
    explicit CVordaneSaveHost(CVordane& engine);
    ~CVordaneSaveHost() override;
    CVordaneSaveHost(const CVordaneSaveHost&) = delete;
    CVordaneSaveHost& operator=(const CVordaneSaveHost&) = delete;

    CVordaneVariables& GetVariables() override;
    ReadMap& GetAlreadyRead() override;
    std::string& GetHookName(HOOK hook) override;
    bool CallLuaFunction(const std::string& name, const std::map<std::string, std::string>& params,
                         std::string& error) override;
    void LogMessage(int32_t level, const std::string& text) override;

    void WriteEngineState(CSerializer& archive, bool withBackLog) override;
    bool ReadEngineState(CSerializer& archive) override;
    void RestoreLoadedState() override;

private:
    // A call-stack position whose script was edited since the save is moved to the block it
    // stood on, found again by its line, tag and parameters; logged either way.
    void RepairCallStack();

    CVordane& m_engine;
};

} // namespace vordane
