#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/window/Window.h"

namespace {

// Real SDL windows on the offscreen driver (no desktop: a nominal 1024x768 screen that grows to
// any window; GL from Mesa's llvmpipe), SDL's software renderer so that what a window presented
// can be read back, and no sound card needed: whatever display, GPU or sound server the machine
// has, the tests see the same.
class HeadlessEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_RENDER_DRIVER", "software", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        // GL that draws on the processor is refused unless this says otherwise.
        unsetenv("VORDANE_ALLOW_SOFTWARE_GL");
    }
    void TearDown() override { vordane::platform::ShutdownWindowing(); }
};

const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new HeadlessEnvironment);

} // namespace
