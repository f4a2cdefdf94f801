#pragma once

#include <memory>
#include <string>

#include "classes/common/file/CFile.h"
#include "platform/os/Folder.h"

namespace vordane {

// The disk path a script's file name stands for, when it lies inside the game directory (names
// relative to it) or the save directory (absolute names inside either), with its links followed;
// "" for any other name. Scripts can build these names from player text or downloaded data, so
// every tag that reads a file the script names ([file], [httppost]) goes through it.
std::string PathForFileTag(const std::string& name);

// The place of a file a tag writes or removes ([file], [httpget filename=...]), under the same
// rule, found with its folder held open: the folders below the game or save directory are opened
// one part at a time without following a symbolic link (platform::OpenPlaceBelow), made where missing when
// makeFolders is set. The tag then writes or removes through the place alone, so that a folder
// swapped for a link after the check cannot take the file elsewhere. FOLDER_REFUSED for a name
// outside both directories or through a link, FOLDER_FAILED when the place cannot be reached.
platform::FOLDER_RESULT PlaceForFileTag(const std::string& name, bool makeFolders, platform::FilePlace& place);

// Opens for reading the file a script names ([file command=copy src=...], lua:file) under
// PathForFileTag's rule: the game's own file on disk at the path it judged, or, for a name
// relative to the game directory, an entry of the game's packs of that name; and where the game
// has none of that name and the path lies in the save folder, the file of the save folder there,
// whoever made it (a slot saved while a stranger's slot played, as the save menu finds it).
// nullptr when the file is not there, or when the rule refuses the name (refused is then set).
std::unique_ptr<CFile> OpenFileForFileTag(const std::string& name, bool& refused);

// Opens the file on disk at a path PathForFileTag gave, for a tag that reads no pack ([httppost]
// file=...): the game's own file, or where there is none and the path lies in the save folder,
// the file of the save folder there, whoever made it. TRUE ON FAILURE.
bool OpenLooseFileForFileTag(CFile& file, const std::string& path);

// Logged, after the tag's name, when a name is refused.
extern const char* const kOutsideGameFolders;

} // namespace vordane
