// A damaged pack serves none of its scripts, at the first call as at every later one, and the log
// names it at level 1: also when start-up met it while reading "system.ini", before the log existed.
#include "tests/support/EngineTest.h"

#include <filesystem>
#include <string>
#include <vector>

#include "classes/common/pack/CVordanePackFile.h"
#include "tests/support/PackWriter.h"

namespace vordane::test {

TEST_F(EngineTest, ADamagedPackIsLoggedByNameAndServesNothingOnEveryCall)
{
    const char* const kDamaged = "パックファイルが壊れているため、読み込みません file:";
    const std::vector<PackEntry> entries = {{"sub.iet", "[debugprint level=1 data=sub-ran]\n[return]\n"},
                                            {"other.iet", "[return]\n"}};
    const std::string fits = BuildPack(PackFormat::Pf0, entries);
    // The last record points past the file's end; the one of "sub.iet" before it fits.
    const std::string outside = WithPf0Position(fits, 1, 1u << 20);
    const struct {
        const char* what;
        const char* pack;
        const std::string& bytes;
        const char* name; // what the script calls, three times
        bool damaged;
    } cases[] = {
        {"the root pack, records all fit", "root.pfs", fits, "sub.iet", false},
        {"the root pack, a record outside the file", "root.pfs", outside, "sub.iet", true},
        {"a folder's pack, records all fit", "data.pfs", fits, "data/sub.iet", false},
        {"a folder's pack, a record outside the file", "data.pfs", outside, "data/sub.iet", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_engine.reset();
        m_log.clear();
        std::filesystem::remove(m_game->PathOf("root.pfs"));
        std::filesystem::remove(m_game->PathOf("data.pfs"));
        Write(c.pack, c.bytes);
        const std::string call = std::string("[call file=") + c.name + "]\n";
        Write("main.iet", call + call + call + "[exit]\n");
        CPackFile::ClearCache();
        // As start-up does before the engine exists.
        CVordanePackFile settings;
        EXPECT_TRUE(settings.Open("system.ini"));

        ASSERT_FALSE(Boot());
        RunFrames(10);
        EXPECT_EQ(LogLinesWith("debugprint sub-ran").size(), c.damaged ? 0u : 3u) << LogText();
        EXPECT_EQ(LogLinesWith("指定された場所は見つかりません。").size(), c.damaged ? 3u : 0u) << LogText();
        std::vector<std::string> told;
        for (const std::string& line : LogLinesWith(kDamaged)) {
            told.push_back(line.substr(line.find_first_not_of(' ')));
        }
        const std::vector<std::string> expected = {kDamaged + m_game->PathOf(c.pack)};
        EXPECT_EQ(told, c.damaged ? expected : std::vector<std::string>{}) << LogText();
    }
}

} // namespace vordane::test
