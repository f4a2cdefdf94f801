/*
 * Checks how MessageBox and MessageBoxLogged behave when no box can be shown, and when a hook
 * answers in place of a box. FakeHelpers puts shell scripts named like desktop dialog programs at
 * the front of PATH. Each script appends its own path to a log and then fails, so an empty log
 * proves nothing was started. ScopedVariable sets or removes one environment variable for a scope
 * and then puts back the earlier value or absence, so cases can vary SDL_VIDEODRIVER, DISPLAY and
 * WAYLAND_DISPLAY without leaking into each other. Stderr is captured around the calls so the text
 * that reaches it can be compared.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/window/Window.h"
#include "tests/support/StderrFile.h"

namespace vordane::platform::test {
namespace {

namespace fs = std::filesystem;

// Environment variables set (or removed, for a null value) for one case; the old values come back.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : m_name(name)
    {
        const char* old = std::getenv(name);
        // m_had separates an unset variable from one set to the empty string, so the destructor
        // can unset it rather than set it to empty.
        m_had = old != nullptr;
        m_old = m_had ? old : "";
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    // Locals are destroyed in reverse order, so nested ScopedVariables for the same name unwind
    // back to the value each one saw.
    ~ScopedVariable()
    {
        if (m_had) {
            setenv(m_name.c_str(), m_old.c_str(), 1);
        } else {
            unsetenv(m_name.c_str());
        }
    }
    // A copy would restore the same variable a second time, possibly over a later change.
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    std::string m_name;
    std::string m_old;
    bool m_had = false;
};

// Stand-ins for the dialog helpers SDL may start, first on PATH; each records its start.
class FakeHelpers : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::random_device random;
        // Two random numbers in the name keep runs that share the temp directory from using the
        // same folder.
        m_dir = fs::temp_directory_path() / ("vordane-box-" + std::to_string(random()) + std::to_string(random()));
        fs::create_directories(m_dir / "bin");
        for (const char* helper : {"zenity", "kdialog", "xmessage"}) {
            const fs::path path = m_dir / "bin" / helper;
            // The script logs "$0", prints a display warning on stderr and exits 1, so a helper
            // that was started both leaves a trace and fails.
            std::ofstream(path.string()) << "#!/bin/sh\necho \"$0\" >>\"" << Log().string() << "\"\n"
                                         << "echo 'Gtk-WARNING **: cannot open display:' >&2\nexit 1\n";
            // owner_all includes the execute bit, which a script needs to be run through PATH.
            fs::permissions(path, fs::perms::owner_all);
        }
        const char* path = std::getenv("PATH");
        // The fake bin comes first so its helpers are found before any real ones; with PATH unset,
        // /usr/bin:/bin is searched after it.
        m_path = (m_dir / "bin").string() + ":" + (path != nullptr ? path : "/usr/bin:/bin");
        // Each test starts with windowing stopped, so video state left by an earlier test cannot
        // decide whether a box is possible.
        ShutdownWindowing();
    }

    void TearDown() override
    {
        // The hook is global; clearing it keeps one test's answer out of later tests.
        SetMessageBoxHook(nullptr);
        ShutdownWindowing();
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }

    fs::path Log() const { return m_dir / "helpers.log"; }

    std::string Started() const
    {
        std::ifstream in(Log().string());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path m_dir;
    std::string m_path;
};

TEST_F(FakeHelpers, WithoutADesktopNoHelperStartsAndTheTextGoesToStderr)
{
    struct Case {
        const char* what;
        const char* driver;   // SDL_VIDEODRIVER, null: not set
        const char* display;  // DISPLAY
        const char* wayland;  // WAYLAND_DISPLAY
        bool videoOnOffscreen;  // the video subsystem already runs on the offscreen driver
    };
    const Case cases[] = {
        {"offscreen driver in a desktop session", "offscreen", ":4711", "vordane-none", false},
        {"dummy driver in a desktop session", "dummy", ":4711", "vordane-none", false},
        {"no driver named and no display", nullptr, nullptr, nullptr, false},
        {"x11 named without its display", "x11", nullptr, "vordane-none", false},
        {"wayland named without its display", "wayland", ":4711", nullptr, false},
        {"a list of drivers without their displays", "wayland,x11", nullptr, nullptr, false},
        {"video running offscreen, a desktop driver named later", "x11", ":4711", "vordane-none", true},
    };
    const ScopedVariable path("PATH", m_path.c_str());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShutdownWindowing();
        // Video is started on the offscreen driver first, and that variable is put back before the
        // desktop driver is named, so this case checks that the driver already running wins over
        // the environment.
        if (c.videoOnOffscreen) {
            const ScopedVariable offscreen("SDL_VIDEODRIVER", "offscreen");
            ASSERT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024) << "video starts on first use";
        }
        const ScopedVariable driver("SDL_VIDEODRIVER", c.driver);
        const ScopedVariable display("DISPLAY", c.display);
        const ScopedVariable wayland("WAYLAND_DISPLAY", c.wayland);
        testing::internal::CaptureStderr();
        // Both calls go under one capture, and 0 means no box was shown. With an empty caption,
        // only the text and a newline are written.
        const int pressed = MessageBox(nullptr, "起動できません。", "起動エラー", MB_OK | MB_ICONERROR);
        const int untitled = MessageBox(nullptr, "本文だけ", "", MB_YESNO);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(pressed, 0);
        EXPECT_EQ(untitled, 0);
        EXPECT_EQ(err, "起動エラー: 起動できません。\n本文だけ\n");
        // An empty log means no helper script ran in any of the cases.
        EXPECT_EQ(Started(), "");
    }
}

TEST_F(FakeHelpers, ALoggedBoxReachesStderrOnceWhetherShownOrNot)
{
    const ScopedVariable path("PATH", m_path.c_str());
    // With the offscreen driver and no hook, no box can be shown, so the first block covers the
    // path where the text goes only to stderr.
    const ScopedVariable driver("SDL_VIDEODRIVER", "offscreen");
    {
        SCOPED_TRACE("no box");
        testing::internal::CaptureStderr();
        EXPECT_EQ(MessageBoxLogged(nullptr, "text", "caption", MB_OK), 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "caption: text\n");
    }
    // A box may wait for ever: the text is on stderr before it opens. The hook stands for a box
    // that was shown (IDOK) and for one that could not be (0).
    for (const int pressed : {IDOK, 0}) {
        SCOPED_TRACE(pressed);
        vordane::test::StderrFile err;
        std::vector<std::string> shown;
        // The hook records what stderr already held when the box was asked for, and "text\n" there
        // proves the logging came first. Each iteration's hook replaces the one before it.
        SetMessageBoxHook([&](HWND, const std::string& text, const std::string& caption, uint32_t) {
            shown.push_back(caption + "|" + text + "|" + err.Text());
            return pressed;
        });
        EXPECT_EQ(MessageBoxLogged(nullptr, "text", "", MB_OK), pressed);
        // The text appears exactly once: the box, shown or not, adds nothing more.
        EXPECT_EQ(err.Text(), "text\n");
        EXPECT_EQ(shown, std::vector<std::string>{"|text|text\n"});
    }
    {
        SCOPED_TRACE("a plain box that was shown");
        vordane::test::StderrFile err;
        SetMessageBoxHook([](HWND, const std::string&, const std::string&, uint32_t) { return IDOK; });
        // A plain MessageBox whose box was shown writes nothing to stderr, unlike
        // MessageBoxLogged.
        EXPECT_EQ(MessageBox(nullptr, "question", "", MB_YESNO), IDOK);
        EXPECT_EQ(err.Text(), "");
    }
    EXPECT_EQ(Started(), "");
}

} // namespace
} // namespace vordane::platform::test
