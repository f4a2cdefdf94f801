#include "classes/common/script/CVordaneVariables.h"

#include "classes/common/archive/CSerializer.h"
#include "classes/common/text/ReplaceAll.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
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
// The scopes read so far at every level of the store being loaded.
uint32_t g_loadedScopes = 0;

bool HasPrefix(const std::string& name, const char* prefix)
{
    return name.compare(0, 2, prefix, 2) == 0;
}

bool BelongsToSlot(const std::string& name)
{
    return !CVordaneVariables::IsGlobalOrSystem(name) && !HasPrefix(name, "t.");
}

// The longest decimal form of a 32-bit integer, which a save writes for an integer value.
const std::size_t kIntTextBytes = 11;

struct TimeField {
    const char* longForm;
    const char* longFormat;
    int longValue;
    const char* shortForm;
    const char* shortFormat;
    int shortValue;
};

// Every long form of the field when the pattern holds one, else every short form.
std::string ReplaceField(const std::string& pattern, const TimeField& field, int kind)
{
    char text[16];
    if (pattern.find(field.longForm) != std::string::npos) {
        std::snprintf(text, sizeof text, field.longFormat, field.longValue);
        return ReplaceAll(pattern, field.longForm, text, kind);
    }
    if (pattern.find(field.shortForm) != std::string::npos) {
        std::snprintf(text, sizeof text, field.shortFormat, field.shortValue);
        return ReplaceAll(pattern, field.shortForm, text, kind);
    }
    return pattern;
}

// The index of an element name (prefix, then decimal digits alone, as std::to_string writes
// them) below count; TRUE when the name is no such element.
bool ElementIndex(const std::string& name, const std::string& prefix, int32_t count, int32_t& index)
{
    if (name.size() <= prefix.size() || name.size() - prefix.size() > 10 ||
        name.compare(0, prefix.size(), prefix) != 0 ||
        (name.size() - prefix.size() > 1 && name[prefix.size()] == '0')) {
        return true;
    }
    int64_t value = 0;
    for (std::size_t i = prefix.size(); i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') {
            return true;
        }
        value = value * 10 + (name[i] - '0');
    }
    if (value >= count) {
        return true;
    }
    index = static_cast<int32_t>(value);
    return false;
}

} // namespace

bool CVordaneVariables::IsGlobalOrSystem(const std::string& name)
{
    return HasPrefix(name, kGlobalPrefix) || HasPrefix(name, kSystemPrefix);
}

bool CVordaneVariables::ReachesGlobalOrSystem(const std::string& name, WRITE_REACH reach)
{
    if (IsGlobalOrSystem(name)) {
        return true;
    }
    switch (reach) {
    case WRITES_NAME:
        return false;
    case WRITES_NAME_AND_BELOW:
        // "g" reaches "g.size", "g.0" ...
        return IsGlobalOrSystem(name + ".");
    case ERASES:
        return name.empty() || IsGlobalOrSystem(name + ".");
    }
    return true;
}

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
    if (ChargeWrite(name, 0, kIntTextBytes))
        return true;
    if (HasPrefix(name, kGlobalPrefix))
        m_systemDirty = true;
    if (stored != nullptr) {
        stored->SetInt(value);
    } else {
        CVariant made;
        made.SetInt(value);
        m_variables.emplace(name, std::move(made));
    }
    return false;
}

bool CVordaneVariables::SetText(const std::string& name, const std::string& text)
{
    CVariant* stored = CVariables::Find(name);
    if (stored != nullptr && stored->GetText() == text)
        return false;
    if (ChargeWrite(name, text.size(), text.size()))
        return true;
    if (HasPrefix(name, kGlobalPrefix))
        m_systemDirty = true;
    // A new variable is made whole or not at all: an allocation that fails leaves no half of it.
    if (stored != nullptr) {
        stored->SetText(text);
    } else {
        CVariant made;
        made.SetText(text);
        m_variables.emplace(name, std::move(made));
    }
    return false;
}

bool CVordaneVariables::IsKeptBySlot(const std::string& name)
{
    return BelongsToSlot(name);
}

bool CVordaneVariables::ChargeWrites(const std::string& firstName, uint64_t count, uint64_t nameBytes,
                                     uint64_t textBytes, uint64_t keptTextBytes, CKeptCharge& charge)
{
    // The name is kept twice, as the value's key and as its charge's.
    const uint64_t bytes = count * kVariableBytes + 2 * nameBytes + textBytes;
    const uint64_t kept = IsKeptBySlot(firstName) ? count * kKeptVariableBytes + nameBytes + keptTextBytes : 0;
    return charge.Take(bytes, kept);
}

bool CVordaneVariables::ChargeWrite(const std::string& name, std::size_t textBytes, std::size_t keptTextBytes)
{
    if (!CMemoryBudget::IsAnyInForce()) {
        ReleaseCharge(name);
        return false;
    }
    const auto held = m_charges.emplace(name, CKeptCharge()).first;
    if (ChargeWrites(name, 1, name.size(), textBytes, keptTextBytes, held->second)) {
        if (!held->second.IsHeld())
            m_charges.erase(held);
        return true;
    }
    return false;
}

void CVordaneVariables::SetFileUpdateTime(const std::string& name, const std::tm& time, const std::string& pattern)
{
    const int year = time.tm_year + 1900;
    const TimeField fields[] = {
        {"yyyy", "%d", year, "yy", "%02d", year % 100},
        {"MM", "%02d", time.tm_mon + 1, "M", "%d", time.tm_mon + 1},
        {"dd", "%02d", time.tm_mday, "d", "%d", time.tm_mday},
        {"hh", "%02d", time.tm_hour, "h", "%d", time.tm_hour},
        {"mm", "%02d", time.tm_min, "m", "%d", time.tm_min},
        {"ss", "%02d", time.tm_sec, "s", "%d", time.tm_sec},
    };
    std::string text = pattern.empty() ? std::string("yyyy/MM/dd hh:mm:ss") : pattern;
    for (const TimeField& field : fields)
        text = ReplaceField(text, field, GetCharsetKind());
    // Written like any other value, so a "g." result is saved with the global data.
    SetText(name, text);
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

void CVordaneVariables::DropOldestScope()
{
    if (!m_scopes.empty()) {
        m_scopes.pop_front();
    }
}

CVordaneVariables* CVordaneVariables::GetTopScope()
{
    return m_scopes.empty() ? nullptr : m_scopes.back().get();
}

void CVordaneVariables::FindElements(const std::string& array, int32_t count, std::vector<int32_t>& indices)
{
    indices.clear();
    if (count <= 0) {
        return;
    }
    const std::string prefix = array + ".";
    CVordaneVariables* scope = GetTopScope();
    const std::size_t stored = m_variables.size() + (scope != nullptr ? scope->m_variables.size() : 0);
    if (static_cast<std::size_t>(count) <= stored) {
        std::string name = prefix;
        for (int32_t i = 0; i < count; ++i) {
            name.resize(prefix.size());
            name += std::to_string(i);
            if (Find(name) != nullptr) {
                indices.push_back(i);
            }
        }
        return;
    }
    for (const CVordaneVariables* store :
         {static_cast<const CVordaneVariables*>(this), static_cast<const CVordaneVariables*>(scope)}) {
        if (store == nullptr) {
            continue;
        }
        for (const auto& entry : store->m_variables) {
            int32_t index = 0;
            if (!ElementIndex(entry.first, prefix, count, index)) {
                indices.push_back(index);
            }
        }
    }
    // An element may be both a local and a global variable.
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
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

void CVordaneVariables::LoadPrefixed(CSerializer* archive, int32_t id, const std::string& prefix,
                                     std::vector<std::string>& leftOut)
{
    std::unordered_map<std::string, std::string> loaded;
    // Damaged data yields the entries read before the damage; those are kept.
    archive->Read(loaded, id);
    for (const auto& entry : loaded) {
        // SavePrefixed writes no other names; read from a crafted file they would set the slot's
        // variables, or those of the other file, behind the game's back.
        if (entry.first.compare(0, prefix.size(), prefix) == 0) {
            m_variables[entry.first].SetText(entry.second);
            ReleaseCharge(entry.first);
        } else {
            leftOut.push_back(entry.first);
        }
    }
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
    m_charges.clear();
    // Save writes none of the other names; read from a crafted slot they would override the
    // global and system data (and be stored with them) or outlive the "t." rule.
    for (const auto& entry : loaded) {
        if (BelongsToSlot(entry.first))
            m_variables[entry.first].SetText(entry.second);
    }

    if (g_loadDepth >= kMaxLoadDepth)
        return;
    if (g_loadDepth == 0)
        g_loadedScopes = 0;
    ++g_loadDepth;
    std::deque<std::unique_ptr<CVordaneVariables>> scopes;
    const bool absent = archive->Read(scopes, FIELD_SCOPES, kMaxScopes - std::min(g_loadedScopes, kMaxScopes));
    g_loadedScopes += static_cast<uint32_t>(scopes.size());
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
