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

std::string CVordane::GetLuaError() const
{
    return m_lua->GetLastError();
}

} // namespace vordane
