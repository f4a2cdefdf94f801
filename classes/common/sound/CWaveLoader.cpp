/*
 * Reports the extensions "wav" and "WAV" and makes a CWave opened on the given file. When that
 * open fails, it returns an empty source and true.
 */
#include "classes/common/sound/CWaveLoader.h"

#include "classes/common/sound/CWave.h"

namespace vordane {

CWaveLoader::CWaveLoader() = default;

CWaveLoader::~CWaveLoader() = default;

void CWaveLoader::GetExtensions(std::vector<std::string>& extensions)
{
    extensions.push_back("wav");
    extensions.push_back("WAV");
}

bool CWaveLoader::Load(std::shared_ptr<ISound>& sound, std::shared_ptr<CFile> file)
{
    sound = std::make_shared<CWave>();
    if (sound->Open(std::move(file))) {
        sound.reset();
        return true;
    }
    return false;
}

} // namespace vordane
