#pragma once

#include <cstdint>
#include <memory>

#include "classes/common/file/CFile.h"

namespace vordane {

// A decoded sound file delivering raw PCM on request. A file whose name without its extension
// ends in "_a" is an intro: when its data runs out the source goes on by itself with the file of
// the same name ending in "_b", and from then on it is that file (a rewind restarts it, never the
// intro), so a looping player plays the intro once and then repeats the "_b" file.
class ISound {
public:
    virtual ~ISound() = default;

    // Parses the file from its current position and keeps it. TRUE ON FAILURE.
    virtual bool Open(std::shared_ptr<CFile> file) = 0;
    // Writes at most bytes bytes and returns how many; fewer only when the data, with any
    // continuation, has ended, so 0 means nothing is left. -1 or 0 when nothing is open (by kind).
    virtual int32_t Read(void* buffer, uint32_t bytes) = 0;
    virtual void Rewind() = 0;
    virtual uint32_t GetSamplesPerSec() = 0;
    virtual uint16_t GetBitsPerSample() = 0;
    virtual uint16_t GetChannels() = 0;
    // PCM bytes of the file now open.
    virtual uint32_t GetDataSize() = 0;
    // PCM bytes of the "_b" continuation of an "_a" file; 0 when there is none.
    virtual uint32_t GetContinuationSize() = 0;

protected:
    ISound() = default;
};

// The name of the file that continues the one named name ("bgm\title_a.ogg" ->
// "bgm\title_b.ogg"), or "" when name is not an intro.
std::string GetContinuationName(const std::string& name);

} // namespace vordane
