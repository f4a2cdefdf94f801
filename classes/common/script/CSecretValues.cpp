#include "classes/common/script/CSecretValues.h"

namespace vordane {

namespace {

// The shortest signing key accepted: a secret this long is not found in a text by chance.
const std::size_t kMinimumKeyLength = 20;

} // namespace

const char* const CSecretValues::kMask = "***";

CSecretValues::CSecretValues() = default;

CSecretValues::~CSecretValues() = default;

void CSecretValues::Add(const std::string& secret)
{
    if (!secret.empty())
        m_secrets.insert(secret);
}

std::string CSecretValues::Redact(const std::string& text) const
{
    for (const std::string& secret : m_secrets) {
        if (text == secret || (secret.size() >= kMinimumKeyLength && text.find(secret) != std::string::npos))
            return kMask;
    }
    return text;
}

} // namespace vordane
