/*
 * Reports the extensions "ogg" and "OGG" and makes a CVorbis opened on the given file. When that
 * open fails, it returns an empty source and true.
 */
#include "classes/common/sound/CVorbisLoader.h"

#include "classes/common/sound/CVorbis.h"

namespace vordane {

CVorbisLoader::CVorbisLoader() = default;

CVorbisLoader::~CVorbisLoader() = default;

void CVorbisLoader::GetExtensions(std::vector<std::string>& extensions)
{
    extensions.push_back("ogg");
    extensions.push_back("OGG");
}

bool CVorbisLoader::Load(std::shared_ptr<ISound>& sound, std::shared_ptr<CFile> file)
{
    sound = std::make_shared<CVorbis>();
    if (sound->Open(std::move(file))) {
        sound.reset();
        return true;
    }
    return false;
}

} // namespace vordane
