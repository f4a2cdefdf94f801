/*
 * Points the base directory and the root pack at this temporary folder while the object lives,
 * saving both first. The pack cache is emptied on entry and on exit, so no pack from another
 * folder stays cached.
 */
#include "tests/support/GameFolder.h"

#include "classes/common/pack/CPackFile.h"
#include "platform/os/Path.h"

namespace vordane {
namespace test {

GameFolder::GameFolder(const std::string& label)
    : TempDir(label), m_previousBase(platform::GetBaseDirectory()), m_previousRootPack(CPackFile::GetRootPackPath())
{
    platform::SetBaseDirectory(Path());
    CPackFile::SetRootPackPath(PathOf("root.pfs"));
    CPackFile::ClearCache();
}

GameFolder::~GameFolder()
{
    CPackFile::ClearCache();
    CPackFile::SetRootPackPath(m_previousRootPack);
    platform::SetBaseDirectory(m_previousBase);
}

} // namespace test
} // namespace vordane
