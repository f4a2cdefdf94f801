#include "classes/common/script/CVordaneVariables.h"

#include "classes/common/archive/CSerializer.h"

#include <unordered_map>
#include <utility>

namespace vordane {

namespace {

enum : int32_t {
    FIELD_QUOTE_CHARS = 1,
    FIELD_VARIABLES = 2,
    FIELD_SCOPES = 3
};

// Scopes hold no scopes of their own in anything the engine writes; a deeper chain can only
// come from damaged or hostile data, and reading it would exhaust the stack.
const int kMaxLoadDepth = 8;
int g_loadDepth = 0;

bool HasPrefix(const std::string& name, const char* prefix)
{
    return name.compare(0, 2, prefix, 2) == 0;
}

bool BelongsToSlot(const std::string& name)
{
    return !HasPrefix(name, "g.") && !HasPrefix(name, "s.") && !HasPrefix(name, "t.");
}

} // namespace

CVordaneVariables::CVordaneVariables() = default;

CVordaneVariables::~CVordaneVariables() = default;

CVariant* CVordaneVariables::Find(const std::string& name)
{
    if (!m_scopes.empty()) {
        CVariant* local = m_scopes.back()->Find(name);
        if (local != nullptr)
            return local;
    }
    return CVariables::Find(name);
}

int CVordaneVariables::GetInt(const std::string& name)
{
    CVariant* value = Find(name);
    return value != nullptr ? value->GetInt() : 0;
}

std::string CVordaneVariables::GetText(const std::string& name)
{
    CVariant* value = Find(name);
    return value != nullptr ? value->GetText() : std::string();
}

bool CVordaneVariables::SetInt(const std::string& name, int value)
{
    CVariant* stored = CVariables::Find(name);
    if (stored != nullptr && stored->EqualsInt(value))
        return false;
    if (HasPrefix(name, "g."))
        m_systemDirty = true;
    if (stored != nullptr)
        stored->SetInt(value);
    else
        m_variables[name].SetInt(value);
    return false;
}

bool CVordaneVariables::SetText(const std::string& name, const std::string& text)
{
    CVariant* stored = CVariables::Find(name);
    if (stored != nullptr && stored->GetText() == text)
        return false;
    if (HasPrefix(name, "g."))
        m_systemDirty = true;
    if (stored != nullptr)
        stored->SetText(text);
    else
        m_variables[name].SetText(text);
    return false;
}

CVordaneVariables* CVordaneVariables::PushScope()
{
    auto scope = std::make_unique<CVordaneVariables>();
    scope->SetCharsetKind(GetCharsetKind());
    m_scopes.push_back(std::move(scope));
    return m_scopes.back().get();
}

void CVordaneVariables::PopScope()
{
    if (!m_scopes.empty())
        m_scopes.pop_back();
}

void CVordaneVariables::ClearScopes()
{
    m_scopes.clear();
}

CVordaneVariables* CVordaneVariables::GetTopScope()
{
    return m_scopes.empty() ? nullptr : m_scopes.back().get();
}

bool CVordaneVariables::IsSystemDirty() const
{
    return m_systemDirty;
}

void CVordaneVariables::SetSystemDirty(bool dirty)
{
    m_systemDirty = dirty;
}

void CVordaneVariables::SavePrefixed(CSerializer* archive, const std::string& prefix, int32_t id)
{
    std::unordered_map<std::string, std::string> selected(11);
    for (const auto& entry : m_variables) {
        if (entry.first.compare(0, prefix.size(), prefix) == 0)
            selected.emplace(entry.first, entry.second.GetText());
    }
    archive->Write(selected, id);
}

void CVordaneVariables::LoadPrefixed(CSerializer* archive, int32_t id)
{
    std::unordered_map<std::string, std::string> loaded;
    // Damaged data yields the entries read before the damage; those are kept.
    archive->Read(loaded, id);
    for (const auto& entry : loaded)
        m_variables[entry.first].SetText(entry.second);
}

void CVordaneVariables::Save(CSerializer* archive)
{
    archive->Write(GetQuoteChars(), FIELD_QUOTE_CHARS);
    std::unordered_map<std::string, std::string> slot(11);
    for (const auto& entry : m_variables) {
        if (BelongsToSlot(entry.first))
            slot.emplace(entry.first, entry.second.GetText());
    }
    archive->Write(slot, FIELD_VARIABLES);
    archive->Write(m_scopes, FIELD_SCOPES);
}

void CVordaneVariables::Load(CSerializer* archive)
{
    std::set<char> quoteChars;
    if (!archive->Read(quoteChars, FIELD_QUOTE_CHARS))
        SetQuoteChars(quoteChars);

    std::unordered_map<std::string, std::string> loaded;
    archive->Read(loaded, FIELD_VARIABLES);
    m_variables.clear();
    for (const auto& entry : loaded)
        m_variables[entry.first].SetText(entry.second);

    if (g_loadDepth >= kMaxLoadDepth)
        return;
    ++g_loadDepth;
    std::deque<std::unique_ptr<CVordaneVariables>> scopes;
    const bool absent = archive->Read(scopes, FIELD_SCOPES);
    --g_loadDepth;
    if (absent && scopes.empty())
        return;
    m_scopes.clear();
    for (auto& scope : scopes) {
        scope->SetCharsetKind(GetCharsetKind());
        m_scopes.push_back(std::move(scope));
    }
}

} // namespace vordane
