#pragma once

#include <memory>

#include "classes/common/sound/ISoundPlayerFactory.h"
#include "platform/window/WindowTypes.h"

namespace vordane {

namespace platform {
class AudioDevice;
} // namespace platform

// Makes CSoundPlayer objects for the game window; the engine has one for both sound managers.
// It holds the process's sound device from its first player to its own end, so the device is
// not closed and opened again whenever the last sound is removed, and closes after every player.
class CSoundPlayerFactory : public ISoundPlayerFactory {
public:
    explicit CSoundPlayerFactory(platform::HWND window);
    ~CSoundPlayerFactory() override;

    std::shared_ptr<ISoundPlayer> Create() override;

private:
    platform::HWND m_window;
    // Empty until a player is made; a device that could not be opened is tried again next time.
    std::shared_ptr<platform::AudioDevice> m_device;
};

} // namespace vordane
