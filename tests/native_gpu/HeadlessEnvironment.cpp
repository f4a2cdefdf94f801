#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/window/Window.h"

namespace {

// Real SDL windows on the offscreen driver, where GL is Mesa's llvmpipe.
class HeadlessEnvironment : public ::testing::Environment {
public:
    void SetUp() override { setenv("SDL_VIDEODRIVER", "offscreen", 1); }
    void TearDown() override { vordane::platform::ShutdownWindowing(); }
};

const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new HeadlessEnvironment);

} // namespace
