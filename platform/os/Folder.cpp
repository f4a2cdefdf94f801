#include "platform/os/Folder.h"

#include <fcntl.h>
#include <unistd.h>

namespace vordane {
namespace platform {

int OpenFolderOf(const std::string& nativePath, std::string& leaf)
{
    leaf.clear();
    if (nativePath.empty() || nativePath.back() == '/' || nativePath.find('\0') != std::string::npos) {
        return -1;
    }
    const size_t slash = nativePath.rfind('/');
    std::string folder;
    if (slash == std::string::npos) {
        folder = ".";
    } else {
        folder = slash == 0 ? std::string("/") : nativePath.substr(0, slash);
    }
    const std::string name = slash == std::string::npos ? nativePath : nativePath.substr(slash + 1);
    if (name == "." || name == "..") {
        return -1;
    }
    const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0) {
        leaf = name;
    }
    return descriptor;
}

} // namespace platform
} // namespace vordane
