#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "classes/common/graphics/ISurfaceFactory.h"
#include "platform/clock/Clock.h"
#include "projects/vordane/engine/CVordane.h"
#include "tests/support/EngineTestAccess.h"
#include "tests/support/FrameRenderer.h"
#include "tests/support/GameFolder.h"

namespace vordane {

class CStage;
class ISurface;

namespace test {

// An engine in a fresh game folder (a "save" folder inside it), with the settings a 640 x 480
// game starts with ("main.iet" boots, the default charset, debug mode 1 at level 3, no debug
// server) and the virtual clock. The engine logs into m_log, one UTF-8 line per entry without
// its line feed.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Files of the game folder (names with "/"; missing folders are made).
    void Write(const std::string& name, const std::string& bytes);
    std::string Read(const std::string& name) const;
    bool Exists(const std::string& name) const;
    void WritePng(const std::string& name, ISurface& surface);

    // An engine without graphics, or over a software stage that draws into m_screen (memory
    // surfaces unless another factory is given). Not booted.
    CVordane& MakeEngine(bool withStage = false, std::shared_ptr<ISurfaceFactory> surfaceFactory = nullptr);
    // MakeEngine when none exists, then Boot; its result.
    bool Boot();
    // Runs one tag at once, as a script block of line 0.
    void Tag(const std::string& name, const std::map<std::string, std::string>& params, bool replay = false);
    // One frame at the time now: the virtual clock, the tween registry, then the engine.
    void Frame(uint32_t now);
    // One frame 16 ms after the last.
    void Frame() { Frame(m_now + 16); }
    // Frames 16 ms apart until the engine reaches its exit status or `frames` ran.
    void RunFrames(int frames);
    CStage& Stage();

    // For a game that waits in blocking exchanges (a [unison]) with a server on a thread of the
    // test's own: their 1 ms sleeps then wait real time as well as moving the virtual clock on, so
    // that the server gets the time they stand for, and their time-out cannot pass before it has
    // answered, however busy the machine. Sleeps that only move the virtual clock spin through a
    // 30-second time-out in a fraction of a second, and a busy machine may not run the server's
    // thread that soon.
    void GiveServersRealTime() { m_clock->SetSleepsWaitRealTime(true); }

    // The log lines containing text, and the whole log.
    std::vector<std::string> LogLinesWith(const std::string& text) const;
    std::string LogText() const;

    std::unique_ptr<GameFolder> m_game;
    // The player's own data of the engine, where the key of their slots' seals lives, outside the
    // game: none unless a test gives the engine one (UsePlayerData), so that every slot is then a
    // stranger's.
    std::unique_ptr<TempDir> m_player;
    // Makes a folder for the player's data and names it "PlayerDataPath".
    void UsePlayerData();
    std::string m_directory;
    std::string m_saveDirectory;
    std::unique_ptr<platform::VirtualClock> m_clock;
    // The screen of the stage; a test may put another in its place before MakeEngine.
    std::shared_ptr<FrameRenderer> m_screen;
    std::unique_ptr<CVordane> m_engine;
    std::vector<std::string> m_log;
    uint32_t m_now = 1000;
};

} // namespace test
} // namespace vordane
