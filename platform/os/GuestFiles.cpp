/*
 * Keeps one process-wide teller of guest files and passes questions and change notices to it. With
 * none set, or for a negative folder, nothing is a guest's and no change is told.
 */
#include "platform/os/GuestFiles.h"

#include <unistd.h>

#include "platform/os/Folder.h"

namespace vordane {
namespace platform {

namespace {

// The engine runs on one thread: the teller is set and asked there.
IGuestFiles* g_files = nullptr;

} // namespace

IGuestFiles* SetGuestFiles(IGuestFiles* files)
{
    // Handing back the teller that was in force lets a caller restore it afterwards.
    IGuestFiles* const before = g_files;
    g_files = files;
    return before;
}

bool IsGuestFileAt(int folder, const std::string& leaf)
{
    return g_files != nullptr && folder >= 0 && g_files->IsGuestFile(folder, leaf);
}

void NoteChanged(int folder, const std::string& leaf, WRITE_PURPOSE purpose)
{
    if (g_files != nullptr && folder >= 0 && purpose != WRITE_SEAL) {
        g_files->Changed(folder, leaf);
    }
}

bool IsGuestFile(const std::string& nativePath)
{
    if (g_files == nullptr) {
        return false;
    }
    std::string leaf;
    const int folder = OpenFolderOf(nativePath, leaf);
    if (folder < 0) {
        return false;
    }
    const bool guests = g_files->IsGuestFile(folder, leaf);
    // The folder descriptor is this function's own and is closed whatever the teller answered.
    close(folder);
    return guests;
}

} // namespace platform
} // namespace vordane
