#pragma once

#include <string>

#include "tests/support/TempDir.h"

namespace vordane {
namespace test {

// A temporary game folder: loose-file names resolve in it and its "root.pfs" is the root pack,
// with the pack cache empty. Leaving restores the previous folder and root pack.
class GameFolder : public TempDir {
public:
    explicit GameFolder(const std::string& label = "game");
    ~GameFolder();

private:
    std::string m_previousBase;
    std::string m_previousRootPack;
};

} // namespace test
} // namespace vordane
