#include "platform/os/Directory.h"

#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/os/Folder.h"
#include "platform/os/Path.h"

namespace vordane {
namespace platform {

namespace {

bool HasEmbeddedZero(const std::string& name)
{
    return name.find('\0') != std::string::npos;
}

} // namespace

bool CreateDirectoryNamed(const std::string& scriptName)
{
    if (scriptName.empty() || HasEmbeddedZero(scriptName)) {
        return true;
    }
    return mkdir(ResolveExistingPath(scriptName).c_str(), 0777) != 0;
}

FILE* OpenFileForWrite(const std::string& scriptName)
{
    if (scriptName.empty() || HasEmbeddedZero(scriptName)) {
        return nullptr;
    }
    std::string leaf;
    const int folder = OpenFolderOf(ResolveExistingPath(scriptName), leaf);
    if (folder < 0) {
        return nullptr;
    }
    // A symbolic link in the file's own place, even one that leads nowhere yet, would have us
    // make or empty a file wherever the link's maker chose: it is refused, never followed.
    const int fd = openat(folder, leaf.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0666);
    close(folder);
    if (fd < 0) {
        return nullptr;
    }
    FILE* stream = fdopen(fd, "wb");
    if (stream == nullptr) {
        close(fd);
    }
    return stream;
}

bool RemoveFileNamed(const std::string& scriptName)
{
    if (scriptName.empty() || HasEmbeddedZero(scriptName)) {
        return true;
    }
    return unlink(ResolveExistingPath(scriptName).c_str()) != 0;
}

bool ChangeBaseDirectory(const std::string& scriptName)
{
    if (scriptName.empty() || HasEmbeddedZero(scriptName)) {
        return true;
    }
    std::string path = ResolveExistingPath(scriptName);
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return true;
    }
    // Kept absolute, so that a later relative change starts from the right place even if
    // the process's own directory differs.
    if (path[0] != '/') {
        char* current = getcwd(nullptr, 0);
        if (current == nullptr) {
            return true;
        }
        path = std::string(current) + "/" + path;
        free(current);
    }
    SetBaseDirectory(path);
    return false;
}

} // namespace platform
} // namespace vordane
