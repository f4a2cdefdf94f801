#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/os/GuestFiles.h"

namespace vordane {
namespace test {

// A teller of what a guest made (platform/os/GuestFiles.h) that knows the file names it is given,
// in force while it lives; it notes every name it is asked about, and every name a writer changed,
// which it then no longer knows.
class KnownGuestFiles : public platform::IGuestFiles {
public:
    explicit KnownGuestFiles(std::set<std::string> leaves) : m_leaves(std::move(leaves))
    {
        m_before = platform::SetGuestFiles(this);
    }
    ~KnownGuestFiles() override { platform::SetGuestFiles(m_before); }
    KnownGuestFiles(const KnownGuestFiles&) = delete;
    KnownGuestFiles& operator=(const KnownGuestFiles&) = delete;

    bool IsGuestFile(int folder, const std::string& leaf) override
    {
        asked.push_back(leaf);
        return folder >= 0 && m_leaves.count(leaf) != 0;
    }

    void Changed(int, const std::string& leaf) override
    {
        changed.push_back(leaf);
        m_leaves.erase(leaf);
    }

    std::vector<std::string> asked;
    std::vector<std::string> changed;

private:
    std::set<std::string> m_leaves;
    platform::IGuestFiles* m_before;
};

} // namespace test
} // namespace vordane
