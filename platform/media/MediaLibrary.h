#pragma once

#include <string>
#include <vector>

namespace vordane::platform {

struct MediaFunctions;

// FFmpeg's libraries, in the order they are opened: each after the ones it needs.
enum MEDIA_LIBRARY {
    MEDIA_LIBRARY_AVUTIL,
    MEDIA_LIBRARY_SWRESAMPLE,
    MEDIA_LIBRARY_SWSCALE,
    MEDIA_LIBRARY_AVCODEC,
    MEDIA_LIBRARY_AVFORMAT,
    MEDIA_LIBRARY_COUNT
};

// The media layer's functions, found in FFmpeg's libraries when the first video is opened: most
// games play no video before their title screen, many never do, and the libraries (with all
// that they pull in) are the largest part of the program's start. Null when a library does not
// load or lacks a function; a machine without them plays no video and runs everything else.
// The answer is kept: the libraries are opened once and stay loaded for the process's life.
const MediaFunctions* OpenMediaLibraries();

// The names the libraries are opened by, one per MEDIA_LIBRARY: the versioned names of the
// headers the program was built with ("libavutil.so.57" ...), found by the system's loader.
std::vector<std::string> GetMediaLibraryNames();
// Other names for the next opening, as many as GetMediaLibraryNames gives (tests point one at a
// file that does not exist); an empty list brings back the built-in names. What was opened
// before stays loaded, and a graph that uses it goes on working.
void SetMediaLibraryNames(const std::vector<std::string>& names);

} // namespace vordane::platform
