// The engine's one seam to the Lua state.
#include "projects/vordane/engine/CVordane.h"
#include "projects/vordane/lua/CLua.h"

namespace vordane {

void CVordane::CreateLua()
{
    m_lua = std::make_shared<CLua>(this);
}

bool CVordane::LuaDoString(const std::string& code)
{
    return m_lua->DoString(code);
}

bool CVordane::CallLuaFunction(const std::string& name, const std::map<std::string, std::string>& params)
{
    return m_lua->CallFunction(name, params);
}

bool CVordane::LuaFilterTag(const CScriptBlock& block, int* skip)
{
    return m_lua->FilterTag(block, skip);
}

CVordane::CLuaOnBehalf::CLuaOnBehalf(CVordane& engine, const LuaOrigin& origin)
    : m_engine(engine),
      m_saved(engine.m_luaOrigin)
{
    m_engine.m_luaOrigin.fromSaveFile = m_saved.fromSaveFile || origin.fromSaveFile;
    m_engine.m_luaOrigin.builtFromText = m_saved.builtFromText || origin.builtFromText;
}

CVordane::CLuaOnBehalf::CLuaOnBehalf(CVordane& engine, const CScriptBlock& block)
    : CLuaOnBehalf(engine, LuaOrigin{block.IsFromSaveFile(), block.IsBuiltFromText()})
{
}

CVordane::CLuaOnBehalf::~CLuaOnBehalf()
{
    m_engine.m_luaOrigin = m_saved;
}

void CVordane::TakeLuaOrigin(CScriptBlock& issued) const
{
    issued.SetFromSaveFile(issued.IsFromSaveFile() || m_luaOrigin.fromSaveFile);
    issued.SetBuiltFromText(issued.IsBuiltFromText() || m_luaOrigin.builtFromText);
}

void CVordane::SetHookFromLua(HOOK hook, const std::string& name)
{
    m_hookNames[hook] = name;
    m_hookOrigins[hook] = m_luaOrigin;
}

bool CVordane::CallHookFunction(HOOK hook, const std::map<std::string, std::string>& params)
{
    CLuaOnBehalf onBehalf(*this, m_hookOrigins[hook]);
    return CallLuaFunction(m_hookNames[hook], params);
}

void CVordane::MarkHooksFromSaveFile()
{
    for (LuaOrigin& origin : m_hookOrigins) {
        origin.fromSaveFile = true;
    }
}

std::string CVordane::GetLuaError() const
{
    return m_lua->GetLastError();
}

} // namespace vordane
