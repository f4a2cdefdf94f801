#include "classes/native/sound/CSoundPlayerFactory.h"

#include "classes/native/sound/CSoundPlayer.h"
#include "platform/audio/AudioDevice.h"

namespace vordane {

CSoundPlayerFactory::CSoundPlayerFactory(platform::HWND window) : m_window(window) {}

CSoundPlayerFactory::~CSoundPlayerFactory() = default;

std::shared_ptr<ISoundPlayer> CSoundPlayerFactory::Create()
{
    // Failure is left to the player's Open, which reports it.
    if (!m_device && platform::AudioFailed(platform::OpenAudioDevice(m_device)))
        m_device.reset();
    return std::make_shared<CSoundPlayer>(m_window);
}

} // namespace vordane
