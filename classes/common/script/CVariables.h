#pragma once

#include "classes/common/memory/CKeptCharge.h"
#include "classes/common/script/CVariant.h"

#include <map>
#include <string>
#include <unordered_map>

namespace vordane {

// A plain store of script variables: name to value.
class CVariables
{
public:
    CVariables();
    CVariables(const CVariables&) = delete;
    CVariables& operator=(const CVariables&) = delete;
    virtual ~CVariables();

    // The stored value, or null when the name is not stored.
    virtual CVariant* Find(const std::string& name);
    // 0 / "" when the name is not stored; reading caches the converted form in the value.
    virtual int GetInt(const std::string& name);
    virtual std::string GetText(const std::string& name);
    // Create the variable when missing; false (success) always.
    virtual bool SetInt(const std::string& name, int value);
    virtual bool SetText(const std::string& name, const std::string& text);
    // "" erases everything; a stored name erases that variable alone; otherwise every variable
    // named with the name followed by "." goes (an array's elements and size).
    virtual void Erase(const std::string& name);

    // Every variable of this store's own map as name to text.
    void CopyAll(std::map<std::string, std::string>& out);

protected:
    // Gives up the charge of a variable whose value the game's own blocks replace or erase.
    void ReleaseCharge(const std::string& name)
    {
        if (!m_charges.empty()) {
            m_charges.erase(name);
        }
    }

    std::unordered_map<std::string, CVariant> m_variables;
    // What the variables written while a save's blocks ran hold of its budget (CKeptCharge), by
    // name, beside the values: a game that never runs such a block pays nothing for it.
    std::unordered_map<std::string, CKeptCharge> m_charges;
};

} // namespace vordane
