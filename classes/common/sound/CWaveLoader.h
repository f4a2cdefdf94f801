#pragma once

#include "classes/common/sound/ISoundLoader.h"

namespace vordane {

// Makes CWave sources; extensions "wav" and "WAV".
class CWaveLoader : public ISoundLoader {
public:
    CWaveLoader();
    ~CWaveLoader() override;

    void GetExtensions(std::vector<std::string>& extensions) override;
    bool Load(std::shared_ptr<ISound>& sound, std::shared_ptr<CFile> file) override;
};

} // namespace vordane
