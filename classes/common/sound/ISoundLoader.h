#pragma once

#include <memory>
#include <string>
#include <vector>

#include "classes/common/file/CFile.h"
#include "classes/common/sound/ISound.h"

namespace vordane {

// Makes one kind of sound source from an opened file.
class ISoundLoader {
public:
    virtual ~ISoundLoader() = default;

    // Appends the file extensions of this kind (no dot), lower case before upper case.
    virtual void GetExtensions(std::vector<std::string>& extensions) = 0;
    // A new source opened on the file in sound, or an empty sound and TRUE ON FAILURE.
    virtual bool Load(std::shared_ptr<ISound>& sound, std::shared_ptr<CFile> file) = 0;

protected:
    ISoundLoader() = default;
};

} // namespace vordane
