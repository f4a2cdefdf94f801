/*
 * Holds process-wide named values of mixed types in one lazily created instance, each kept in a
 * std::any under its name. Set* stores or replaces a value, and Get* and TryGet* read it through
 * two templates that share one lookup. Reading a name with a type other than the one last stored
 * makes std::any_cast throw.
 */
#include "classes/common/settings/CDynamicVariables.h"

namespace vordane {

namespace {
CDynamicVariables* g_instance = nullptr;
}

CDynamicVariables* CDynamicVariables::GetInstance()
{
    // Created on the first call; after ReleaseInstance the next call builds a new, empty store.
    if (g_instance == nullptr) {
        g_instance = new CDynamicVariables();
    }
    return g_instance;
}

void CDynamicVariables::ReleaseInstance()
{
    delete g_instance;
    g_instance = nullptr;
}

CDynamicVariables::CDynamicVariables()
    : m_values(11)
{
}

CDynamicVariables::~CDynamicVariables()
{
}

template <typename T>
T CDynamicVariables::Get(const std::string& name) const
{
    auto found = m_values.find(name);
    // An absent name gives a value-initialized T: false, 0, "" or an empty map.
    return found == m_values.end() ? T() : std::any_cast<T>(found->second);
}

template <typename T>
bool CDynamicVariables::TryGet(const std::string& name, T& value) const
{
    // Absence returns TRUE and leaves value untouched, so a caller can preload a default and keep
    // it; false once the stored value is copied out.
    auto found = m_values.find(name);
    if (found == m_values.end()) {
        return true;
    }
    value = std::any_cast<T>(found->second);
    return false;
}

void CDynamicVariables::SetBool(const std::string& name, bool value)
{
    // Replaces whatever the name held, of any type; a later read with the old type then throws.
    m_values[name] = value;
}

void CDynamicVariables::SetInt(const std::string& name, int32_t value)
{
    m_values[name] = value;
}

void CDynamicVariables::SetString(const std::string& name, const std::string& value)
{
    m_values[name] = value;
}

void CDynamicVariables::SetStringMap(const std::string& name, const StringMap& value)
{
    m_values[name] = value;
}

bool CDynamicVariables::GetBool(const std::string& name) const
{
    return Get<bool>(name);
}

int32_t CDynamicVariables::GetInt(const std::string& name) const
{
    return Get<int32_t>(name);
}

std::string CDynamicVariables::GetString(const std::string& name) const
{
    return Get<std::string>(name);
}

CDynamicVariables::StringMap CDynamicVariables::GetStringMap(const std::string& name) const
{
    return Get<StringMap>(name);
}

bool CDynamicVariables::TryGetBool(const std::string& name, bool& value) const
{
    return TryGet(name, value);
}

bool CDynamicVariables::TryGetString(const std::string& name, std::string& value) const
{
    return TryGet(name, value);
}

} // namespace vordane
