#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "classes/common/script/CScriptBlock.h"
#include "classes/common/script/CVordaneVariables.h"
#include "platform/charset/Charset.h"
#include "projects/vordane/lua/ILuaEngine.h"

namespace vordane {
namespace test {

// Records what the binding asks of the engine and answers from plain members.
class FakeLuaEngine : public ILuaEngine {
public:
    FakeLuaEngine() { variables.AddQuoteChar('\''); }

    void ExecuteTag(const CScriptBlock& block) override
    {
        executed.push_back(block);
        if (onExecute) {
            onExecute(block);
        }
    }
    void EnqueueTag(const CScriptBlock& block) override { enqueued.push_back(block); }
    std::string Compute(const std::string& expression) override { return variables.Compute(expression.c_str()); }

    int32_t GetScriptStatus() override { return status; }
    void SetScriptStatus(int32_t value) override
    {
        previousStatus = status;
        status = value;
    }
    std::vector<Position> GetScriptStack() override
    {
        std::vector<Position> stack = callStack;
        stack.push_back(current);
        return stack;
    }
    void SetScriptFile(const std::string& file) override { current.first = file; }
    void SetScriptIndex(int32_t index) override { current.second = index; }
    const CScriptBlock* FindScriptBlock(const std::string& file, int32_t index) override
    {
        auto it = scripts.find(file);
        if (it == scripts.end() || static_cast<uint32_t>(index) >= it->second.size()) {
            return nullptr;
        }
        return &it->second[static_cast<uint32_t>(index)];
    }
    void SetHookName(HOOK hook, const std::string& name) override { hooks[hook] = name; }

    int32_t Random() override { return randomValue; }
    void Log(int32_t level, const std::string& text) override { log.emplace_back(level, text); }
    // A UTF-8 game unless a test says otherwise, so our messages read as written.
    std::string GameText(const std::string& utf8) override { return platform::Utf8ToGameText(utf8, charset); }

    bool IsPush(int32_t key) override { return Ask("push", key); }
    bool IsDown(int32_t key) override { return Ask("down", key); }
    bool IsDownEdge(int32_t key) override { return Ask("downedge", key); }
    bool IsUpEdge(int32_t key) override { return Ask("upedge", key); }
    bool IsDecide(int32_t key) override { return Ask("decide", key); }
    CPoint GetMousePoint() override { return mouse; }
    // A guest's Lua writes nothing, as a stranger's playthrough has it; the line names the file.
    bool RefusesLuaFile(const std::string& name, bool writes) override
    {
        if (!writes || !guest) {
            return false;
        }
        log.emplace_back(1, "guest writes nothing: " + name);
        return true;
    }
    bool RefusesLuaWrites() override { return guest; }
    FileFolders GetFileFolders() override { return folders; }
    bool WatchesClose() override { return watchesClose; }
    bool IsCloseRequested() override { return ++closeLooks >= closeAt && closeAt > 0; }
    std::string TakeLuaCloseLine(bool* told) override
    {
        *told = true;
        return "closing";
    }
    std::string TakeLuaStopLine(bool memory, bool* told) override
    {
        if (told != nullptr) {
            stops.push_back(memory);
            *told = true;
        }
        return memory ? "past the memory bound" : "past the work bound";
    }

    std::vector<CScriptBlock> executed;
    std::vector<CScriptBlock> enqueued;
    std::function<void(const CScriptBlock&)> onExecute;
    CVordaneVariables variables;
    int32_t status = 0;
    int32_t previousStatus = 0;
    std::vector<Position> callStack;
    Position current{"main.iet", 0};
    std::map<std::string, std::vector<CScriptBlock>> scripts;
    std::map<HOOK, std::string> hooks;
    int32_t randomValue = 4242;
    std::vector<std::pair<int32_t, std::string>> log;
    int32_t charset = 2;
    // Every question about a key, as "query:code"; keysDown answers them.
    std::vector<std::string> asked;
    std::set<int32_t> keysDown;
    CPoint mouse;
    FileFolders folders;
    // Whether a stranger's playthrough is on.
    bool guest = false;
    // The bounds asked for the line of a stopped call, in order: true for the memory's.
    std::vector<bool> stops;
    // Whether the game's own calls look for the player's close, how often they looked, and at
    // which look the close is there (0: never).
    bool watchesClose = false;
    int closeLooks = 0;
    int closeAt = 0;

private:
    bool Ask(const std::string& query, int32_t key)
    {
        asked.push_back(query + ":" + std::to_string(key));
        return keysDown.count(key) != 0;
    }
};

} // namespace test
} // namespace vordane
