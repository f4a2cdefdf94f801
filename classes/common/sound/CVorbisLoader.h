#pragma once

#include "classes/common/sound/ISoundLoader.h"

namespace vordane {

// Makes CVorbis sources; extensions "ogg" and "OGG".
class CVorbisLoader : public ISoundLoader {
public:
    CVorbisLoader();
    ~CVorbisLoader() override;

    void GetExtensions(std::vector<std::string>& extensions) override;
    bool Load(std::shared_ptr<ISound>& sound, std::shared_ptr<CFile> file) override;
};

} // namespace vordane
