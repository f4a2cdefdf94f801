/*
 * Implements the Lua binding's engine interface by forwarding each call to the CVordane engine,
 * its caret and call stack, its saved-block run, its guest play and its input service. Tags that
 * Lua issues are copied and given the current Lua origin (marks and issuer) before they reach the
 * engine, so a stranger's slot's rights follow what its Lua does. Input queries answer false, or
 * an empty point, when the engine has no input service.
 */
#include "projects/vordane/engine/CVordaneLuaEngine.h"

#include <memory>

#include "classes/common/pack/GameNames.h"
#include "classes/common/script/CScriptBlock.h"
#include "classes/common/script/CVordaneVariables.h"
#include "classes/native/input/CInput.h"
#include "projects/vordane/engine/CSavedBlockRun.h"
#include "projects/vordane/engine/CVordane.h"
#include "projects/vordane/lua/CLua.h"
#include "projects/vordane/save/CGuestPlay.h"

namespace vordane {

// SetHookName casts the binding's hook straight to the engine's, so the two numberings must match.
static_assert(static_cast<int>(ILuaEngine::HOOK_ENTER_FRAME) == CVordane::HOOK_ENTER_FRAME &&
                  static_cast<int>(ILuaEngine::HOOK_CLICK_WAIT_IN) == CVordane::HOOK_CLICK_WAIT_IN &&
                  static_cast<int>(ILuaEngine::HOOK_CLICK_WAIT_OUT) == CVordane::HOOK_CLICK_WAIT_OUT &&
                  static_cast<int>(ILuaEngine::HOOK_SAVE) == CVordane::HOOK_SAVE &&
                  static_cast<int>(ILuaEngine::HOOK_LOAD) == CVordane::HOOK_LOAD,
              "the binding names the engine's hooks by the engine's numbers");

// Defined here rather than in CLua.cpp: only the program pulls in the engine through it, so
// the binding and its tests link without the engine.
CLua::CLua(CVordane* engine) : CLua(std::make_shared<CVordaneLuaEngine>(engine))
{
    // Besides the interface built for the delegated constructor, the binding keeps the engine
    // pointer itself.
    m_engine = engine;
}

CVordaneLuaEngine::CVordaneLuaEngine(CVordane* engine) : m_engine(engine) {}

bool CVordaneLuaEngine::RefusesLuaFile(const std::string& name, bool writes)
{
    return m_engine->RefusesLuaFile(name, writes);
}

bool CVordaneLuaEngine::RefusesLuaWrites()
{
    // Whether Lua may write at all is the guest play's decision, not the engine's.
    return m_engine->Guest().RefusesLuaWrites();
}

bool CVordaneLuaEngine::RefusesPlugin(const std::string& name)
{
    return m_engine->RefusesLuaPlugin(name);
}

bool CVordaneLuaEngine::RefusesLuaCommand(const std::string& command)
{
    return m_engine->RefusesLuaCommand(command);
}

ILuaEngine::FileFolders CVordaneLuaEngine::GetFileFolders()
{
    FileFolders folders;
    folders.game = FolderSetting("GameDataPath");
    folders.save = FolderSetting("SaveDataPath");
    folders.player = FolderSetting("PlayerDataPath");
    return folders;
}

std::string CVordaneLuaEngine::TakeLuaStopLine(bool memory, bool* told)
{
    // Both the line and whether it was already told come from the saved-block run.
    return m_engine->GetSavedBlockRun().TakeLuaStopLine(memory, told);
}

bool CVordaneLuaEngine::WatchesClose()
{
    // Only a stranger's playthrough has Lua watch for a close request.
    return m_engine->IsStrangersPlaythrough();
}

bool CVordaneLuaEngine::IsCloseRequested()
{
    return m_engine->IsCloseRequested();
}

std::string CVordaneLuaEngine::TakeLuaCloseLine(bool* told)
{
    return m_engine->GetSavedBlockRun().TakeCloseLine(told);
}

void CVordaneLuaEngine::ExecuteTag(const CScriptBlock& block)
{
    // A copy, because TakeLuaOrigin adds marks and an issuer to it; false tells the engine this is
    // not a save's replay.
    CScriptBlock issued = block;
    m_engine->TakeLuaOrigin(issued);
    m_engine->ExecuteTag(issued, false);
}

void CVordaneLuaEngine::EnqueueTag(const CScriptBlock& block)
{
    CScriptBlock issued = block;
    m_engine->TakeLuaOrigin(issued);
    m_engine->EnqueueTag(issued);
}

std::string CVordaneLuaEngine::Compute(const std::string& expression)
{
    // Held for the call: an expression cannot replace the store, but a nested tag could.
    const std::shared_ptr<CVordaneVariables> variables = m_engine->GetVariables();
    // Without a variable store, every expression computes to an empty string.
    if (!variables) {
        return std::string();
    }
    std::string value = variables->Compute(expression.c_str());
    // The value is still returned after the warning.
    if (variables->HitTextLimit()) {
        m_engine->LogMessage(1, "[Lua] var: %s",
                             m_engine->GameText("式が大きすぎる文字列を作るため、空の文字列とします。").c_str());
    }
    return value;
}

int32_t CVordaneLuaEngine::GetScriptStatus()
{
    return m_engine->GetCaret().GetStatus();
}

void CVordaneLuaEngine::SetScriptStatus(int32_t status)
{
    m_engine->GetCaret().SetStatus(static_cast<CVordane::STATUS>(status));
}

std::vector<ILuaEngine::Position> CVordaneLuaEngine::GetScriptStack()
{
    // The call stack's positions come first in their stored order; the current position is always
    // the last entry.
    std::vector<Position> stack;
    for (const CVordane::CCaret& caret : m_engine->GetCallStack()) {
        stack.emplace_back(caret.m_file, caret.m_index);
    }
    stack.emplace_back(m_engine->GetCaret().m_file, m_engine->GetCaret().m_index);
    return stack;
}

void CVordaneLuaEngine::SetScriptFile(const std::string& file)
{
    m_engine->GetCaret().m_file = file;
}

void CVordaneLuaEngine::SetScriptIndex(int32_t index)
{
    m_engine->GetCaret().m_index = index;
}

const CScriptBlock* CVordaneLuaEngine::FindScriptBlock(const std::string& file, int32_t index)
{
    const CVordane::ScriptMap& scripts = m_engine->GetScripts();
    const auto it = scripts.find(file);
    // Compared unsigned: a negative index is past the end.
    if (it == scripts.end() || static_cast<uint32_t>(index) >= it->second.size()) {
        return nullptr;
    }
    // The stored pointer itself, not a copy of the block.
    return it->second[static_cast<uint32_t>(index)];
}

void CVordaneLuaEngine::SetHookName(HOOK hook, const std::string& name)
{
    // Valid only because of the static_assert on the hook numbers above.
    m_engine->SetHookFromLua(static_cast<CVordane::HOOK>(hook), name);
}

int32_t CVordaneLuaEngine::Random()
{
    return m_engine->Random();
}

void CVordaneLuaEngine::Log(int32_t level, const std::string& text)
{
    // Passed as an argument to "%s" so that a '%' in Lua's text is never read as a format.
    m_engine->LogMessage(level, "%s", text.c_str());
}

std::string CVordaneLuaEngine::GameText(const std::string& utf8)
{
    return m_engine->GameText(utf8.c_str());
}

bool CVordaneLuaEngine::IsPush(int32_t key)
{
    CInput* input = m_engine->GetInput();
    // No input service reads as no key pressed.
    return input != nullptr && input->IsPush(key);
}

bool CVordaneLuaEngine::IsDown(int32_t key)
{
    CInput* input = m_engine->GetInput();
    return input != nullptr && input->IsDown(key);
}

bool CVordaneLuaEngine::IsDownEdge(int32_t key)
{
    CInput* input = m_engine->GetInput();
    return input != nullptr && input->IsDownEdge(key);
}

bool CVordaneLuaEngine::IsUpEdge(int32_t key)
{
    CInput* input = m_engine->GetInput();
    return input != nullptr && input->IsUpEdge(key);
}

bool CVordaneLuaEngine::IsDecide(int32_t key)
{
    CInput* input = m_engine->GetInput();
    return input != nullptr && input->IsDecide(key);
}

CPoint CVordaneLuaEngine::GetMousePoint()
{
    CInput* input = m_engine->GetInput();
    return input != nullptr ? input->GetMousePoint() : CPoint();
}

} // namespace vordane
