// The engine's one seam to the Lua state.
#include "projects/vordane/engine/CVordane.h"

#include "classes/common/memory/CMemoryBudget.h"
#include "classes/common/script/CScriptBlock.h"
#include "projects/vordane/engine/CSavedBlockRun.h"
#include "projects/vordane/lua/CLua.h"

namespace vordane {

void CVordane::CreateLua()
{
    m_lua = std::make_shared<CLua>(this);
}

// The game's Lua may write files (io.open), among them a script a name missed a moment ago: the
// next line finds it.
bool CVordane::LuaDoString(const std::string& code)
{
    const bool failed = m_lua->DoString(code);
    ForgetScriptMisses();
    return failed;
}

bool CVordane::CallLuaFunction(const std::string& name, const std::map<std::string, std::string>& params)
{
    const bool failed = m_lua->CallFunction(name, params);
    ForgetScriptMisses();
    return failed;
}

bool CVordane::LuaFilterTag(const CScriptBlock& block, int* skip)
{
    return m_lua->FilterTag(block, skip);
}

CVordane::CLuaOnBehalf::CLuaOnBehalf(CVordane& engine, const LuaOrigin& origin, const char* key,
                                     const std::string& name)
    : m_engine(engine),
      m_saved(engine.m_luaOrigin),
      m_savedIssuer(engine.m_luaIssuer)
{
    if (engine.IsStrangersPlaythrough()) {
        m_engine.m_luaOrigin.marks = static_cast<uint8_t>(m_saved.marks | origin.marks);
    }
    m_engine.m_luaIssuer.key = key;
    m_engine.m_luaIssuer.name = name;
}

CVordane::CLuaOnBehalf::CLuaOnBehalf(CVordane& engine, const CScriptBlock& block, const char* key,
                                     const std::string& name)
    : CLuaOnBehalf(engine, LuaOrigin{block.GetMarks()}, key, name)
{
}

CVordane::CLuaOnBehalf::~CLuaOnBehalf()
{
    m_engine.m_luaOrigin = m_saved;
    m_engine.m_luaIssuer = m_savedIssuer;
}

void CVordane::TakeLuaOrigin(CScriptBlock& issued) const
{
    // A playthrough may end inside the Lua that runs for one of its blocks: what that Lua issues in
    // the player's own play is the game's.
    if (IsStrangersPlaythrough()) {
        issued.AddMarks(m_luaOrigin.marks);
    }
    if (m_luaIssuer.key != nullptr) {
        issued.SetIssuer(std::string(m_luaIssuer.key) + " " + m_luaIssuer.name);
    }
}

void CVordane::SetHookFromLua(HOOK hook, const std::string& name)
{
    m_hookNames[hook] = name;
    m_hookOrigins[hook] = IsStrangersPlaythrough() ? m_luaOrigin : LuaOrigin();
}

bool CVordane::CallHookFunction(HOOK hook, const std::map<std::string, std::string>& params)
{
    // A copy: the hook may name another function for itself while it runs.
    const std::string function = m_hookNames[hook];
    const LuaOrigin origin = m_hookOrigins[hook];
    CLuaOnBehalf onBehalf(*this, origin, LuaHookName(static_cast<LUA_HOOK>(hook)), function);
    // A hook a stranger's slot named runs for that slot, wherever the engine calls it: what its Lua
    // takes is charged to the slot's bounds, as a block of the slot's would be.
    const uint8_t forSave = CScriptBlock::MARK_FROM_SAVE_FILE | CScriptBlock::MARK_STARTED_BY_SAVE_FILE;
    if (IsStrangersPlaythrough() && (origin.marks & forSave) != 0 && !CMemoryBudget::IsAnyInForce()) {
        bool failed = true;
        m_savedRun->RunChargedWithoutBlock([&]() { failed = CallLuaFunction(function, params); });
        return failed;
    }
    return CallLuaFunction(function, params);
}

CVordane::HookNaming CVordane::GetHookNaming() const
{
    HookNaming naming;
    for (int32_t hook = 0; hook < HOOK_COUNT; ++hook) {
        naming.names[hook] = m_hookNames[hook];
        naming.origins[hook] = m_hookOrigins[hook];
    }
    return naming;
}

void CVordane::MarkHooksFromSaveFile(const HookNaming& atLoad)
{
    // Only a name the game itself had in that place keeps the game's rights: a slot that names
    // another of the game's functions there is no less a stranger for naming the game's code.
    for (int32_t hook = 0; hook < HOOK_COUNT; ++hook) {
        if (m_hookNames[hook] == atLoad.names[hook]) {
            m_hookOrigins[hook] = atLoad.origins[hook];
        } else {
            m_hookOrigins[hook] = LuaOrigin{CScriptBlock::MARK_FROM_SAVE_FILE};
        }
    }
}

std::string CVordane::GetLuaError() const
{
    return m_lua->GetLastError();
}

bool CVordane::TellsLuaError() const
{
    return m_lua->IsLastErrorTold();
}

} // namespace vordane
