#pragma once

#include <cstdint>

// Numbers of the media playback layer: results of its calls and the events a playing file
// reports. The values are our own; nothing outside the program sees them.
namespace vordane::platform {

using MediaResult = int32_t;
constexpr MediaResult MEDIA_OK = 0;
constexpr MediaResult MEDIAERR_FILENOTFOUND = -1;   // no regular file at the path
constexpr MediaResult MEDIAERR_UNKNOWNFORMAT = -2;  // no container we read recognises the bytes
constexpr MediaResult MEDIAERR_NOSTREAM = -3;       // neither a picture nor a sound stream decodes
constexpr MediaResult MEDIAERR_INVALIDCALL = -4;    // a call in the wrong state
constexpr MediaResult MEDIAERR_INVALIDPARAM = -5;   // a value out of range
constexpr MediaResult MEDIAERR_NOEVENT = -6;        // GetEvent: nothing is queued
constexpr MediaResult MEDIAERR_OUTOFMEMORY = -7;

inline bool MediaFailed(MediaResult result) { return result != MEDIA_OK; }

// Events of a playing file, taken with MediaGraph::GetEvent.
// Every stream has played to its end.
constexpr int32_t MEDIAEVENT_COMPLETE = 1;
// Reading or decoding failed part-way; playback has stopped.
constexpr int32_t MEDIAEVENT_ERRORABORT = 3;

} // namespace vordane::platform
