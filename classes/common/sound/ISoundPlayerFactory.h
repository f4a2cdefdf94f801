#pragma once

#include <memory>

#include "classes/common/sound/ISoundPlayer.h"

namespace vordane {

// Makes one player per loaded sound.
class ISoundPlayerFactory {
public:
    virtual ~ISoundPlayerFactory() = default;
    virtual std::shared_ptr<ISoundPlayer> Create() = 0;

protected:
    ISoundPlayerFactory() = default;
};

} // namespace vordane
