#pragma once

#include <set>
#include <string>

namespace vordane {

// Texts the scenario used as secrets (the signing keys of the var tag), remembered so that
// whatever shows variable values to a developer (the debug server's dump, the trace) can hide
// them wherever they were stored.
class CSecretValues
{
public:
    CSecretValues();
    ~CSecretValues();

    // The empty text is never a secret.
    void Add(const std::string& secret);
    // "***" in place of a text that is a secret or holds one, else the text itself. A secret
    // shorter than the shortest accepted key hides only a text equal to it, so that a short
    // common word does not hide every value.
    std::string Redact(const std::string& text) const;
    bool IsEmpty() const { return m_secrets.empty(); }

    static const char* const kMask;

private:
    std::set<std::string> m_secrets;
};

} // namespace vordane
