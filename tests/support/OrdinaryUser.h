#pragma once

// A part of a test run as an ordinary user, for the rules that only such a user meets: a mode such as
// 000 stops a player's own engine, while the administrator reads and writes past every mode. Where
// the tests run as the administrator, a forked child becomes the other account (OtherAccount.h),
// after the folders it works in have been given to that account; elsewhere the child stays the user
// that runs the tests. Every check that fails in the child is reported in the test as its own.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/OtherAccount.h"

namespace vordane {
namespace test {

// Gives the folder and everything below it (links themselves, never what they lead to) to the other
// account. TRUE ON FAILURE.
inline bool GiveToOtherAccount(const std::string& folder)
{
    if (lchown(folder.c_str(), kOtherAccount, kOtherAccount) != 0) {
        return true;
    }
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        if (lchown(entry->path().c_str(), kOtherAccount, kOtherAccount) != 0) {
            return true;
        }
    }
    return static_cast<bool>(error);
}

// Runs body in a child process of an ordinary user that owns the folders, and waits for it. The
// body's EXPECT and ASSERT checks are taken in the child and reported here when they fail, with
// their file and line; so is a child that crashed or could not become the other account.
inline void RunAsOrdinaryUser(const std::vector<std::string>& folders, const std::function<void()>& body)
{
    const bool switching = CanBecomeOtherAccount();
    if (switching) {
        for (const std::string& folder : folders) {
            ASSERT_FALSE(GiveToOtherAccount(folder)) << folder;
        }
    }
    int ends[2];
    ASSERT_EQ(0, pipe(ends));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ends[0]);
        std::string report;
        if (switching && BecomeOtherAccount()) {
            report = "the child could not become the other account\n";
        } else {
            ::testing::TestPartResultArray failures;
            {
                const ::testing::ScopedFakeTestPartResultReporter intercept(
                    ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
                body();
            }
            for (int i = 0; i < failures.size(); ++i) {
                const ::testing::TestPartResult& failure = failures.GetTestPartResult(i);
                if (failure.failed()) {
                    report += std::string(failure.file_name() ? failure.file_name() : "?") + ":" +
                        std::to_string(failure.line_number()) + ": " + failure.message() + "\n";
                }
            }
        }
        size_t sent = 0;
        while (sent < report.size()) {
            const ssize_t written = write(ends[1], report.data() + sent, report.size() - sent);
            if (written <= 0) {
                break;
            }
            sent += static_cast<size_t>(written);
        }
        // Nothing of the parent's (its test program's exit, its files' buffers) runs twice.
        _exit(0);
    }
    close(ends[1]);
    std::string report;
    char buffer[4096];
    for (ssize_t got; (got = read(ends[0], buffer, sizeof buffer)) != 0;) {
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        report.append(buffer, static_cast<size_t>(got));
    }
    close(ends[0]);
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the ordinary user's part ended abnormally";
    EXPECT_EQ("", report) << "in the ordinary user's part";
}

} // namespace test
} // namespace vordane
