/*
 * Resolves script names to native paths and answers three questions about them: setting the base
 * directory, the kind of a path, and a directory's sorted entries. Each entry point rejects an
 * empty name or one with a zero byte before resolving it, and returns true on failure.
 */
#include "platform/os/Directory.h"

#include <algorithm>
#include <cstdlib>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/os/Path.h"

namespace vordane {
namespace platform {

namespace {

// A zero byte would cut the name short once passed as a C string, so the system would see another
// path.
bool HasEmbeddedZero(const std::string& name)
{
    return name.find('\0') != std::string::npos;
}

PATH_KIND KindOf(const struct stat& st)
{
    if (S_ISREG(st.st_mode)) {
        return PATH_FILE;
    }
    return S_ISDIR(st.st_mode) ? PATH_DIRECTORY : PATH_OTHER;
}

} // namespace

bool ChangeBaseDirectory(const std::string& scriptName)
{
    if (scriptName.empty() || HasEmbeddedZero(scriptName)) {
        return true;
    }
    std::string path = ResolveExistingPath(scriptName);
    struct stat st;
    // stat follows links, so a link to a directory is accepted as the base.
    if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return true;
    }
    // Kept absolute, so that a later relative change starts from the right place even if
    // the process's own directory differs.
    if (path[0] != '/') {
        // With a null buffer getcwd allocates the string itself; it is freed once copied.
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

PATH_KIND GetPathKind(const std::string& scriptName)
{
    struct stat st;
    if (scriptName.empty() || HasEmbeddedZero(scriptName) || stat(ResolveExistingPath(scriptName).c_str(), &st) != 0) {
        return PATH_MISSING;
    }
    return KindOf(st);
}

bool ReadDirectoryNamed(const std::string& scriptName, std::vector<DirectoryEntry>& entries)
{
    entries.clear();
    if (scriptName.empty() || HasEmbeddedZero(scriptName)) {
        return true;
    }
    DIR* directory = opendir(ResolveExistingPath(scriptName).c_str());
    if (directory == nullptr) {
        return true;
    }
    // Entries are examined relative to the open directory, so their names need no joining to the
    // path.
    const int descriptor = dirfd(directory);
    while (const dirent* entry = readdir(directory)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        struct stat st;
        // An entry removed between readdir and fstatat is skipped.
        if (fstatat(descriptor, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        PATH_KIND kind = KindOf(st);
        if (S_ISLNK(st.st_mode)) {
            // The second stat follows the link: a link to a directory, or a broken one whose stat
            // fails, becomes PATH_OTHER.
            kind = fstatat(descriptor, name.c_str(), &st, 0) == 0 && S_ISREG(st.st_mode) ? PATH_FILE : PATH_OTHER;
        }
        entries.push_back({name, kind});
    }
    closedir(directory);
    // readdir gives no order; std::string comparison sorts byte-wise.
    std::sort(entries.begin(), entries.end(),
              [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
    return false;
}

} // namespace platform
} // namespace vordane
