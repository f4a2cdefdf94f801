#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/GameRun.h"

namespace vordane {
namespace {

using test::GameRun;

// A game that shows a line of text and, once a frame has been drawn and shown, prints every file
// mapped into the program ("mapped <path>") and ends.
const char* const kMain = R"iet([&linetag allow=0]
[lua]
function report_mappings(lua)
  local seen = {}
  for line in io.lines("/proc/self/maps") do
    local path = line:match("%s(/%S+)$")
    if path and not seen[path] then
      seen[path] = true
      io.write("mapped ", path, "\n")
    end
  end
  io.flush()
  lua:setEventHandler({onEnterFrame = ""})
  lua:tag("exit")
end
function start(lua)
  lua:setEventHandler({onEnterFrame = "report_mappings"})
end
[/lua]
こんにちは。
[calllua function=start]
[stop]
)iet";

// GL's own libraries and Mesa's drivers (the software rasteriser among them).
bool IsGlLibrary(const std::string& path)
{
    const std::string name = path.substr(path.rfind('/') + 1);
    return name.rfind("libGL", 0) == 0 || name.rfind("libEGL", 0) == 0 ||
           name.rfind("libgallium", 0) == 0 || name.find("_dri.so") != std::string::npos ||
           name.rfind("libLLVM", 0) == 0;
}

TEST(SoftwareStart, LoadsNoGlLibrary)
{
    struct Case {
        const char* what;
        const char* ini;
        std::vector<std::string> arguments;
        bool software;
    };
    const Case cases[] = {
        {"/fsr", "", {"/fsr"}, true},
        {"FORCE_SOFTWARE_RENDER", "FORCE_SOFTWARE_RENDER=1\n", {}, true},
        // The check itself: the GL renderer, taken whatever GL draws with, maps GL.
        {"GL", "", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameRun game("");
        game.Write("system.ini", std::string("[WINDOWS]\nCHARSET=utf-8\n") + c.ini);
        game.Write("main.iet", kMain);
        const GameRun::Result result =
            game.Run(c.arguments, {c.software ? "VORDANE_ALLOW_SOFTWARE_GL=0" : "VORDANE_ALLOW_SOFTWARE_GL=1"});
        ASSERT_EQ(result.status, 0) << result.err;
        std::vector<std::string> mapped;
        std::vector<std::string> gl;
        for (const std::string& line : test::Lines(result.out)) {
            if (line.rfind("mapped ", 0) != 0)
                continue;
            mapped.push_back(line.substr(7));
            if (IsGlLibrary(mapped.back()))
                gl.push_back(mapped.back());
        }
        // The list is the real one: the window layer's library is in it.
        bool sdl = false;
        for (const std::string& path : mapped)
            sdl = sdl || path.find("libSDL2") != std::string::npos;
        EXPECT_TRUE(sdl) << result.out;
        EXPECT_EQ(c.software, gl.empty()) << "loaded: " << testing::PrintToString(gl);
    }
}

} // namespace
} // namespace vordane
