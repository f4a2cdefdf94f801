/*
 * Checks the system queries against what Linux reports: parsing a kernel release, the running
 * kernel's version, total memory and error texts. Each expected value is read separately from
 * /proc or the C library, so the engine's answer is compared with its source rather than with a
 * fixed number.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fstream>
#include <string>

#include "platform/os/SystemInfo.h"

namespace vordane::platform {
namespace {

TEST(SystemInfoTest, KernelReleasesGiveTheirFirstTwoNumbers)
{
    struct Case {
        const char* release;
        bool fails;
        int32_t major, minor;
    };
    // Both numbers must be there, start with a digit and fit int32_t. 2147483647 is INT32_MAX and
    // passes, one more fails, and so does a twenty-digit minor. Text after the minor, as in "-rc1"
    // or ".0-18-amd64", is ignored.
    const Case cases[] = {
        {"6.1.0-18-amd64", false, 6, 1},
        {"5.15.0-91-generic", false, 5, 15},
        {"3.10", false, 3, 10},
        {"4.19-rc1", false, 4, 19},
        {"2147483647.0", false, INT32_MAX, 0},
        {"", true, 0, 0},
        {"6", true, 0, 0},
        {"6.", true, 0, 0},
        {".1", true, 0, 0},
        {"6-1", true, 0, 0},
        {"v6.1", true, 0, 0},
        {"-6.1", true, 0, 0},
        {"2147483648.1", true, 0, 0},
        {"6.99999999999999999999", true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.release);
        // -7 marks the outputs, so a failed parse can be seen to leave them unchanged.
        int32_t major = -7;
        int32_t minor = -7;
        ASSERT_EQ(c.fails, ParseKernelRelease(c.release, major, minor));
        EXPECT_EQ(c.fails ? -7 : c.major, major) << "untouched on failure";
        EXPECT_EQ(c.fails ? -7 : c.minor, minor);
    }
}

TEST(SystemInfoTest, TheKernelVersionIsTheRunningKernels)
{
    std::ifstream file("/proc/sys/kernel/osrelease");
    std::string release;
    ASSERT_TRUE(std::getline(file, release));
    int expectedMajor = 0;
    int expectedMinor = 0;
    // sscanf reads the same two leading numbers the parser takes.
    ASSERT_EQ(2, std::sscanf(release.c_str(), "%d.%d", &expectedMajor, &expectedMinor));
    int32_t major = -1;
    int32_t minor = -1;
    ASSERT_FALSE(GetKernelVersion(major, minor));
    EXPECT_EQ(expectedMajor, major);
    EXPECT_EQ(expectedMinor, minor);
}

TEST(SystemInfoTest, PhysicalMemoryIsTheKernelsTotalInMebibytes)
{
    std::ifstream file("/proc/meminfo");
    std::string key;
    uint64_t kibibytes = 0;
    // Lines are skipped until the key "MemTotal:". Its value is in kibibytes, so 2048000 becomes
    // 2000 MiB; any remainder is dropped.
    while (file >> key && key != "MemTotal:") {
        file.ignore(1 << 10, '\n');
    }
    ASSERT_TRUE(file >> kibibytes);
    EXPECT_EQ(kibibytes / 1024, GetPhysicalMemoryMiB());
}

TEST(SystemInfoTest, ErrorTextsAreTheSystemsOwn)
{
    struct Case {
        int number;
        const char* text;
    };
    // The process's locale is "C": the engine never adopts the user's.
    const Case cases[] = {
        {ENOENT, "No such file or directory"},
        {EACCES, "Permission denied"},
        {0, "Success"},
        {98765, "Unknown error 98765"},
    };
    for (const Case& c : cases) {
        // 98765 has no text of its own, so the library's "Unknown error" form with the number is
        // expected.
        EXPECT_EQ(c.text, GetErrorText(c.number));
    }
    // The failed fopen sets errno to ENOENT, which GetLastErrorNumber must then report.
    EXPECT_EQ(nullptr, std::fopen("/nonexistent-vordane-folder/file", "rb"));
    EXPECT_EQ(ENOENT, GetLastErrorNumber());
}

} // namespace
} // namespace vordane::platform
