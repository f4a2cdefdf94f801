#include "classes/native/sound/CSoundPlayerFactory.h"

#include "classes/native/sound/CSoundPlayer.h"

namespace vordane {

CSoundPlayerFactory::CSoundPlayerFactory(platform::HWND window) : m_window(window) {}

CSoundPlayerFactory::~CSoundPlayerFactory() = default;

std::shared_ptr<ISoundPlayer> CSoundPlayerFactory::Create() { return std::make_shared<CSoundPlayer>(m_window); }

} // namespace vordane
