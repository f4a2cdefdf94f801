#pragma once

#include <memory>

#include "classes/common/sound/ISoundPlayerFactory.h"
#include "platform/window/WindowTypes.h"

namespace vordane {

// Makes CSoundPlayer objects for the game window; the engine has one for both sound managers.
class CSoundPlayerFactory : public ISoundPlayerFactory {
public:
    explicit CSoundPlayerFactory(platform::HWND window);
    ~CSoundPlayerFactory() override;

    std::shared_ptr<ISoundPlayer> Create() override;

private:
    platform::HWND m_window;
};

} // namespace vordane
