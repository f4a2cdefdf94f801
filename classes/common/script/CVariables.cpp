/*
 * Stores script variables as name to CVariant in a hash map, beside a map of budget charges by
 * name. Every write or erase through this class drops the name's charge. Reads of a missing name
 * give null, 0 or empty text and do not create the name.
 */
#include "classes/common/script/CVariables.h"

namespace vordane {

CVariables::CVariables()
    : m_variables(11)
{
}

CVariables::~CVariables() = default;

CVariant* CVariables::Find(const std::string& name)
{
    auto found = m_variables.find(name);
    return found != m_variables.end() ? &found->second : nullptr;
}

int CVariables::GetInt(const std::string& name)
{
    auto found = m_variables.find(name);
    return found != m_variables.end() ? found->second.GetInt() : 0;
}

std::string CVariables::GetText(const std::string& name)
{
    auto found = m_variables.find(name);
    return found != m_variables.end() ? found->second.GetText() : std::string();
}

bool CVariables::SetInt(const std::string& name, int value)
{
    // operator[] makes a default value for a new name, so the first write creates the variable.
    m_variables[name].SetInt(value);
    ReleaseCharge(name);
    return false;
}

bool CVariables::SetText(const std::string& name, const std::string& text)
{
    m_variables[name].SetText(text);
    ReleaseCharge(name);
    return false;
}

void CVariables::Erase(const std::string& name)
{
    if (name.empty()) {
        m_variables.clear();
        m_charges.clear();
        return;
    }
    if (m_variables.erase(name) != 0) {
        ReleaseCharge(name);
        return;
    }
    // Reached only when no variable has exactly this name: erasing "a" removes "a.0" and "a.size"
    // but leaves "ab", because the dot is part of the compared prefix.
    const std::string subtree = name + ".";
    for (auto it = m_variables.begin(); it != m_variables.end();) {
        if (it->first.compare(0, subtree.size(), subtree) == 0) {
            ReleaseCharge(it->first);
            it = m_variables.erase(it);
        } else {
            ++it;
        }
    }
}

void CVariables::CopyAll(std::map<std::string, std::string>& out)
{
    for (const auto& entry : m_variables)
        out[entry.first] = entry.second.GetText();
}

} // namespace vordane
