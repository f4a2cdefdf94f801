// The key of the player's seals: made once, owner-only, taken whole or made again, and one key for
// engines that start together; and the codes it makes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/crypto/KeyedMac.h"
#include "tests/support/OtherAccount.h"
#include "tests/support/TempDir.h"

namespace vordane::test {
namespace {

namespace fs = std::filesystem;
using platform::KEY_RESULT;

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The key file's bytes for the key.
std::string KeyFile(const platform::MacKey& key)
{
    return std::string(platform::kKeyFileMagic, sizeof platform::kKeyFileMagic) +
        std::string(reinterpret_cast<const char*>(key.data()), key.size());
}

unsigned Mode(const std::string& path)
{
    struct stat status {};
    EXPECT_EQ(0, ::lstat(path.c_str(), &status)) << path;
    return status.st_mode & 0777u;
}

platform::Mac Code(const platform::MacKey& key, std::vector<std::string> pieces)
{
    platform::KeyedMac mac(key);
    for (const std::string& piece : pieces) {
        mac.Add(piece);
    }
    platform::Mac code{};
    EXPECT_FALSE(mac.Finish(code));
    return code;
}

TEST(SealKeyTest, AKeyIsMadeOnceOwnerOnlyAndReadBackWhole)
{
    TempDir temp("key");
    const std::string folder = temp.PathOf("a/b");
    platform::MacKey key{};
    ASSERT_EQ(platform::KEY_MADE, platform::LoadOrMakeKey(folder, "k.key", key));
    EXPECT_EQ(0600u, Mode(folder + "/k.key"));
    EXPECT_EQ(KeyFile(key), ReadAll(folder + "/k.key"));
    platform::MacKey again{};
    ASSERT_EQ(platform::KEY_READ, platform::LoadOrMakeKey(folder, "k.key", again));
    EXPECT_EQ(key, again);
    EXPECT_NE(platform::MacKey{}, key);
}

// A key that cannot be trusted is replaced, never followed or read: not of the key file's form (the
// bare 32 bytes earlier engines wrote, a game's memo written over it), a link, a folder. One of the
// player's own that others could read or write came so from a file system or an archive without
// modes: it is kept beside, readable by its owner alone, and never in the place of another file.
TEST(SealKeyTest, AKeyThatCannotBeTrustedIsMadeAgain)
{
    const struct {
        const char* what;
        std::function<void(const std::string& key, const std::string& folder)> spoil;
        KEY_RESULT result;
        // The name the old key is kept under, when it is.
        const char* aside;
    } cases[] = {
        {"empty", [](const std::string& key, const std::string&) { std::ofstream(key, std::ios::trunc); },
         platform::KEY_REMADE, nullptr},
        {"one byte too long",
         [](const std::string& key, const std::string&) { std::ofstream(key, std::ios::app) << 'x'; },
         platform::KEY_REMADE, nullptr},
        {"the bare 32 bytes of an earlier engine",
         [](const std::string& key, const std::string&) { fs::resize_file(key, 32); }, platform::KEY_REMADE, nullptr},
        {"a memo of the key file's size written over it",
         [](const std::string& key, const std::string&) {
             std::ofstream(key, std::ios::trunc | std::ios::binary) << std::string(platform::kKeyFileBytes, 'm');
         },
         platform::KEY_REMADE, nullptr},
        {"readable by the group", [](const std::string& key, const std::string&) { ::chmod(key.c_str(), 0640); },
         platform::KEY_SET_ASIDE, "k.key.old"},
        {"writable by others", [](const std::string& key, const std::string&) { ::chmod(key.c_str(), 0602); },
         platform::KEY_SET_ASIDE, "k.key.old"},
        {"open to all with a key kept aside before",
         [](const std::string& key, const std::string& folder) {
             std::ofstream(folder + "/k.key.old", std::ios::binary) << "kept before";
             ::chmod(key.c_str(), 0777);
         },
         platform::KEY_SET_ASIDE, "k.key.old2"},
        {"a link to a file of 32 bytes",
         [](const std::string& key, const std::string& folder) {
             std::ofstream(folder + "/../planted", std::ios::binary) << std::string(32, 'p');
             ::chmod((folder + "/../planted").c_str(), 0600);
             fs::remove(key);
             fs::create_symlink(folder + "/../planted", key);
         },
         platform::KEY_REMADE, nullptr},
        {"a folder",
         [](const std::string& key, const std::string&) {
             fs::remove(key);
             fs::create_directory(key);
         },
         platform::KEY_FAILED, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir temp("key");
        const std::string folder = temp.PathOf("player");
        const std::string path = folder + "/k.key";
        platform::MacKey first{};
        ASSERT_EQ(platform::KEY_MADE, platform::LoadOrMakeKey(folder, "k.key", first));
        c.spoil(path, folder);
        const std::string before = fs::is_regular_file(path) ? ReadAll(path) : std::string();
        platform::MacKey second{};
        std::string aside = "unset";
        EXPECT_EQ(c.result, platform::LoadOrMakeKey(folder, "k.key", second, &aside));
        if (c.result == platform::KEY_FAILED) {
            // Nothing can be put in a folder's place: no key at all, rather than a known one.
            EXPECT_TRUE(fs::is_directory(path));
            continue;
        }
        EXPECT_NE(first, second);
        EXPECT_FALSE(fs::is_symlink(path));
        EXPECT_EQ(0600u, Mode(path));
        EXPECT_EQ(KeyFile(second), ReadAll(path));
        if (c.aside == nullptr) {
            EXPECT_EQ("", aside);
            EXPECT_FALSE(fs::exists(folder + "/k.key.old"));
        } else {
            EXPECT_EQ(c.aside, aside);
            EXPECT_EQ(before, ReadAll(folder + "/" + c.aside)) << "the key open to others is kept whole";
            EXPECT_EQ(0600u, Mode(folder + "/" + c.aside));
        }
        if (c.aside != nullptr && std::string(c.aside) == "k.key.old2") {
            EXPECT_EQ("kept before", ReadAll(folder + "/k.key.old")) << "nothing kept before is replaced";
        }
        if (fs::exists(temp.PathOf("planted"))) {
            EXPECT_EQ(std::string(32, 'p'), ReadAll(temp.PathOf("planted")));
        }
        // The new key is taken as it is from then on.
        platform::MacKey third{};
        EXPECT_EQ(platform::KEY_READ, platform::LoadOrMakeKey(folder, "k.key", third));
        EXPECT_EQ(second, third);
    }
}

// The key under its own name takes over one of the key file's form that an engine kept under the
// former name, and only that: a former file that stands is only ever read, whatever it holds and
// whatever its modes; what cannot be taken over leaves a new key made as if there were none (where
// none stood, that key is written there too).
TEST(SealKeyTest, AKeyOfTheFormerNameIsCopiedOnlyWhenItCanBeTrusted)
{
    const std::string former = "old.key";
    const struct {
        const char* what;
        // What stands at the former name, written from a key of today's form.
        std::function<void(const std::string& path, const std::string& keyFile)> put;
        KEY_RESULT result;
    } cases[] = {
        {"a key of today's form, its owner's alone",
         [](const std::string& path, const std::string& keyFile) {
             std::ofstream(path, std::ios::binary) << keyFile;
             ::chmod(path.c_str(), 0600);
         },
         platform::KEY_TAKEN_OVER},
        {"nothing", [](const std::string&, const std::string&) {}, platform::KEY_MADE},
        {"the bare 32 bytes of an earlier engine",
         [](const std::string& path, const std::string& keyFile) {
             std::ofstream(path, std::ios::binary) << keyFile.substr(sizeof platform::kKeyFileMagic);
             ::chmod(path.c_str(), 0600);
         },
         platform::KEY_MADE},
        {"a key of today's form readable by the group",
         [](const std::string& path, const std::string& keyFile) {
             std::ofstream(path, std::ios::binary) << keyFile;
             ::chmod(path.c_str(), 0640);
         },
         platform::KEY_MADE},
        {"a link to a key of today's form",
         [](const std::string& path, const std::string& keyFile) {
             const std::string target = path + ".target";
             std::ofstream(target, std::ios::binary) << keyFile;
             ::chmod(target.c_str(), 0600);
             fs::create_symlink(target, path);
         },
         platform::KEY_MADE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir temp("key");
        const std::string folder = temp.PathOf("player");
        fs::create_directories(folder);
        platform::MacKey earlier{};
        ASSERT_FALSE(platform::FillRandom(earlier.data(), earlier.size()));
        const std::string path = folder + "/" + former;
        c.put(path, KeyFile(earlier));
        const bool stands = fs::exists(fs::symlink_status(path));
        const std::string before = stands ? ReadAll(path) : std::string();
        const unsigned mode = stands ? Mode(path) : 0u;

        platform::MacKey key{};
        ASSERT_EQ(c.result, platform::LoadOrMakeKey(folder, "new.key", key, nullptr, former));
        EXPECT_EQ(c.result == platform::KEY_TAKEN_OVER, key == earlier);
        EXPECT_EQ(KeyFile(key), ReadAll(folder + "/new.key"));
        EXPECT_EQ(0600u, Mode(folder + "/new.key"));
        // Another key of today's form at a former name, and the key of the new one stays: a key is
        // taken over only where the new name holds none.
        platform::MacKey later{};
        ASSERT_FALSE(platform::FillRandom(later.data(), later.size()));
        std::ofstream(path + ".again", std::ios::binary) << KeyFile(later);
        ::chmod((path + ".again").c_str(), 0600);
        platform::MacKey again{};
        EXPECT_EQ(platform::KEY_READ, platform::LoadOrMakeKey(folder, "new.key", again, nullptr, former + ".again"));
        EXPECT_EQ(key, again);
        ASSERT_TRUE(fs::exists(fs::symlink_status(path)));
        if (stands) {
            EXPECT_EQ(before, ReadAll(path));
            EXPECT_EQ(mode, Mode(path));
        } else {
            EXPECT_EQ(KeyFile(key), ReadAll(path));
            EXPECT_EQ(0600u, Mode(path));
        }
    }
}

// Where a key is made anew (none at its name, a damaged one, one open to others) and nothing at all
// stands at the former name, the same key is written there in the key file's form, owner-only, so
// that an earlier engine met later takes it rather than make its own; beside each such row its twins:
// whatever stands there (an earlier engine's bare key, a text, a link to a file, a link that leads
// nowhere, a folder, a pipe) is left exactly as it was and nothing is made where a link leads, and a
// key read as it was writes nothing. A failure there loses nothing: the key made is used.
TEST(SealKeyTest, AKeyMadeAnewIsWrittenAtTheFormerNameWhereNothingStands)
{
    const std::string former = "old.key";
    const struct {
        const char* what;
        // Turns the key just made at the key's name into what the engine then meets there.
        std::function<void(const std::string& path)> meet;
        KEY_RESULT result;
    } keys[] = {
        {"no key", [](const std::string& path) { fs::remove(path); }, platform::KEY_MADE},
        {"a damaged key", [](const std::string& path) { fs::resize_file(path, 32); }, platform::KEY_REMADE},
        {"a key open to others", [](const std::string& path) { ::chmod(path.c_str(), 0644); }, platform::KEY_SET_ASIDE},
        {"the player's key", [](const std::string&) {}, platform::KEY_READ},
    };
    const struct {
        const char* what;
        // What stands at the former name; null: nothing.
        std::function<void(const std::string& path, const std::string& elsewhere)> put;
    } formers[] = {
        {"nothing", nullptr},
        {"an earlier engine's bare key",
         [](const std::string& path, const std::string&) {
             std::ofstream(path, std::ios::binary) << std::string(32, 'e');
             ::chmod(path.c_str(), 0600);
         }},
        {"a text", [](const std::string& path, const std::string&) { std::ofstream(path) << "text"; }},
        {"a link to a file",
         [](const std::string& path, const std::string& elsewhere) {
             std::ofstream(elsewhere) << "target";
             fs::create_symlink(elsewhere, path);
         }},
        {"a link that leads nowhere",
         [](const std::string& path, const std::string& elsewhere) { fs::create_symlink(elsewhere, path); }},
        {"a folder", [](const std::string& path, const std::string&) { fs::create_directory(path); }},
        {"a pipe", [](const std::string& path, const std::string&) { ASSERT_EQ(0, ::mkfifo(path.c_str(), 0600)); }},
    };
    // What stands at a path, a link not followed, as text.
    const auto standing = [](const std::string& path) -> std::string {
        const fs::file_status status = fs::symlink_status(path);
        switch (status.type()) {
        case fs::file_type::not_found:
            return "nothing";
        case fs::file_type::symlink:
            return "a link to " + fs::read_symlink(path).string();
        case fs::file_type::regular:
            return "a file of " + ReadAll(path);
        default:
            return "something of kind " + std::to_string(static_cast<int>(status.type()));
        }
    };
    for (const auto& k : keys) {
        for (const auto& f : formers) {
            SCOPED_TRACE(std::string(k.what) + ", " + f.what + " at the former name");
            TempDir temp("key");
            const std::string folder = temp.PathOf("player");
            const std::string path = folder + "/" + former;
            const std::string elsewhere = temp.PathOf("elsewhere");
            platform::MacKey first{};
            ASSERT_EQ(platform::KEY_MADE, platform::LoadOrMakeKey(folder, "new.key", first));
            k.meet(folder + "/new.key");
            if (f.put) {
                f.put(path, elsewhere);
            }
            const std::string before = standing(path);
            const std::string target = standing(elsewhere);

            platform::MacKey key{};
            platform::FORMER_KEY written = platform::FORMER_KEY_FAILED;
            ASSERT_EQ(k.result, platform::LoadOrMakeKey(folder, "new.key", key, nullptr, former, &written));
            EXPECT_EQ(KeyFile(key), ReadAll(folder + "/new.key"));
            EXPECT_EQ(k.result == platform::KEY_READ, key == first);
            if (k.result == platform::KEY_READ) {
                EXPECT_EQ(platform::FORMER_KEY_UNTOUCHED, written);
            } else {
                EXPECT_EQ(f.put ? platform::FORMER_KEY_STANDS : platform::FORMER_KEY_WRITTEN, written);
            }
            EXPECT_EQ(target, standing(elsewhere));
            if (written != platform::FORMER_KEY_WRITTEN) {
                EXPECT_EQ(before, standing(path));
                continue;
            }
            ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
            EXPECT_EQ(KeyFile(key), ReadAll(path));
            EXPECT_EQ(0600u, Mode(path));
            // The earlier engine, which knows the former name alone, takes the same key there.
            platform::MacKey earlier{};
            EXPECT_EQ(platform::KEY_READ, platform::LoadOrMakeKey(folder, former, earlier));
            EXPECT_EQ(key, earlier);
            // And this engine's next start reads its key and writes nothing more.
            EXPECT_EQ(platform::KEY_READ,
                      platform::LoadOrMakeKey(folder, "new.key", earlier, nullptr, former, &written));
            EXPECT_EQ(platform::FORMER_KEY_UNTOUCHED, written);
            std::vector<std::string> names;
            for (const auto& entry : fs::directory_iterator(folder)) {
                names.push_back(entry.path().filename().string());
            }
            std::sort(names.begin(), names.end());
            const std::vector<std::string> expected = k.result == platform::KEY_SET_ASIDE
                ? std::vector<std::string>{"new.key", "new.key.lock", "new.key.old", "old.key", "old.key.lock"}
                : std::vector<std::string>{"new.key", "new.key.lock", "old.key", "old.key.lock"};
            EXPECT_EQ(expected, names) << "no file left behind on the way";
        }
    }

    // The former name cannot be written (what the key is first written under is taken): the key
    // made is used all the same, and the former name stays free.
    TempDir temp("key");
    const std::string folder = temp.PathOf("player");
    fs::create_directories(folder + "/." + former + "." + std::to_string(getpid()) + ".new/taken");
    platform::MacKey key{};
    platform::FORMER_KEY written = platform::FORMER_KEY_UNTOUCHED;
    ASSERT_EQ(platform::KEY_MADE, platform::LoadOrMakeKey(folder, "new.key", key, nullptr, former, &written));
    EXPECT_EQ(platform::FORMER_KEY_FAILED, written);
    EXPECT_EQ(KeyFile(key), ReadAll(folder + "/new.key"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder + "/" + former)));
}

// Engines of the player that start at the same moment, as processes and as threads, end with one
// key between them.
TEST(SealKeyTest, EnginesStartingTogetherMakeOneKey)
{
    TempDir temp("key");
    const std::string folder = temp.PathOf("player");
    std::vector<pid_t> children;
    for (int i = 0; i < 8; ++i) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            platform::MacKey key{};
            const bool failed = platform::LoadOrMakeKey(folder, "k.key", key) == platform::KEY_FAILED;
            std::ofstream(folder + "/../seen" + std::to_string(getpid()), std::ios::binary)
                << std::string(reinterpret_cast<const char*>(key.data()), key.size());
            _exit(failed ? 1 : 0);
        }
        children.push_back(child);
    }
    std::vector<platform::MacKey> keys(8);
    std::vector<std::thread> threads;
    for (auto& key : keys) {
        threads.emplace_back([&folder, &key] { platform::LoadOrMakeKey(folder, "k.key", key); });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    const std::string file = ReadAll(folder + "/k.key");
    ASSERT_EQ(platform::kKeyFileBytes, file.size());
    const std::string stored = file.substr(sizeof platform::kKeyFileMagic);
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(child, waitpid(child, &status, 0));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(stored, ReadAll(temp.PathOf("seen" + std::to_string(child))));
    }
    for (const auto& key : keys) {
        EXPECT_EQ(stored, std::string(reinterpret_cast<const char*>(key.data()), key.size()));
    }
}

// Another account cannot read the player's key, nor the one kept aside because it came open to
// others, nor the same key written at the former name for an earlier engine.
TEST(SealKeyTest, AnotherAccountCannotReadTheKey)
{
    if (!CanBecomeOtherAccount()) {
        GTEST_SKIP() << kOtherAccountSkipReason;
    }
    TempDir temp("key");
    ::chmod(temp.Path().c_str(), 0755);
    const std::string folder = temp.PathOf("player");
    platform::MacKey key{};
    ASSERT_EQ(platform::KEY_MADE, platform::LoadOrMakeKey(folder, "k.key", key, nullptr, "old.key"));
    ::chmod((folder + "/k.key").c_str(), 0644);
    ASSERT_EQ(platform::KEY_SET_ASIDE, platform::LoadOrMakeKey(folder, "k.key", key));
    ::chmod(folder.c_str(), 0755);
    for (const char* leaf : {"k.key", "k.key.old", "old.key"}) {
        SCOPED_TRACE(leaf);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (BecomeOtherAccount()) {
                _exit(2);
            }
            std::ifstream in(folder + "/" + leaf, std::ios::binary);
            _exit(in.good() && in.get() != EOF ? 1 : 0);
        }
        int status = 0;
        ASSERT_EQ(child, waitpid(child, &status, 0));
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(0, WEXITSTATUS(status));
    }
}

// The code is HMAC-SHA-256 (RFC 4231, test case 2 with its key made 32 bytes by zeros, which HMAC
// does itself), depends on the key and on every byte, and pieces are one text.
TEST(KeyedMacTest, TheCodeChangesWithTheKeyAndEveryByte)
{
    platform::MacKey jefe{'J', 'e', 'f', 'e'};
    const platform::Mac known = Code(jefe, {"what do ya want ", "for nothing?"});
    const uint8_t expected[] = {0x5b, 0xdc, 0xc1, 0x46, 0xbf, 0x60, 0x75, 0x4e, 0x6a, 0x04, 0x24,
                                0x26, 0x08, 0x95, 0x75, 0xc7, 0x5a, 0x00, 0x3f, 0x08, 0x9d, 0x27,
                                0x39, 0x83, 0x9d, 0xec, 0x58, 0xb9, 0x64, 0xec, 0x38, 0x43};
    EXPECT_TRUE(std::equal(known.begin(), known.end(), std::begin(expected)));

    platform::MacKey one{};
    platform::MacKey two{};
    two[31] = 1;
    const platform::Mac base = Code(one, {"slot", "bytes"});
    EXPECT_TRUE(platform::MacEquals(base, Code(one, {"slotby", "tes"})));
    EXPECT_FALSE(platform::MacEquals(base, Code(two, {"slot", "bytes"})));
    EXPECT_FALSE(platform::MacEquals(base, Code(one, {"slot", "bytez"})));
    EXPECT_FALSE(platform::MacEquals(base, Code(one, {"slot", "bytes", ""  "x"})));
}

} // namespace
} // namespace vordane::test
