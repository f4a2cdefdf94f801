/*
 * Declares the engine side of the Lua binding: each override answers a question from Lua or
 * carries out a request through one CVordane pointer. The tag, script position and hook methods
 * act on the running script. The Refuses* methods and the stop and close methods decide what a
 * stranger's Lua may do and when it must stop.
 */
#pragma once

#include "projects/vordane/lua/ILuaEngine.h"

namespace vordane {

class CVordane;

// What the Lua binding needs, answered by the engine and the program's input service.
class CVordaneLuaEngine : public ILuaEngine {
public:
    explicit CVordaneLuaEngine(CVordane* engine);

    // Both stamp the block with the current Lua origin before the engine runs or queues it.
    void ExecuteTag(const CScriptBlock& block) override;
    void EnqueueTag(const CScriptBlock& block) override;
    std::string Compute(const std::string& expression) override;
    int32_t GetScriptStatus() override;
    void SetScriptStatus(int32_t status) override;
    std::vector<Position> GetScriptStack() override;
    void SetScriptFile(const std::string& file) override;
    void SetScriptIndex(int32_t index) override;
    const CScriptBlock* FindScriptBlock(const std::string& file, int32_t index) override;
    void SetHookName(HOOK hook, const std::string& name) override;
    int32_t Random() override;
    void Log(int32_t level, const std::string& text) override;
    std::string GameText(const std::string& utf8) override;
    bool IsPush(int32_t key) override;
    bool IsDown(int32_t key) override;
    bool IsDownEdge(int32_t key) override;
    bool IsUpEdge(int32_t key) override;
    bool IsDecide(int32_t key) override;
    CPoint GetMousePoint() override;
    // Refusals of files, writes, plugins and commands, all judged by the engine or its guest play.
    bool RefusesLuaFile(const std::string& name, bool writes) override;
    bool RefusesLuaWrites() override;
    bool RefusesPlugin(const std::string& name) override;
    bool RefusesLuaCommand(const std::string& command) override;
    FileFolders GetFileFolders() override;
    std::string TakeLuaStopLine(bool memory, bool* told) override;
    bool WatchesClose() override;
    bool IsCloseRequested() override;
    std::string TakeLuaCloseLine(bool* told) override;

private:
    // Every method answers through this pointer.
    CVordane* m_engine;
};

} // namespace vordane
