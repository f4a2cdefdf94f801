// [var]: the encoding, digest and file-data services, and the keys kept out of sight.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include <utime.h>

#include "platform/os/Path.h"
#include "tests/engine_var/VarTagFixture.h"
#include "tests/support/PackWriter.h"

namespace vordane::vartest {
namespace {

// The alias gives these tests their own suite name over the shared fixture.
typedef VarTagTest VarEncoding;

TEST_F(VarEncoding, TransformsTheBytesOfSource)
{
    StartGame();
    // In the url_decode row, the expected text is built with an explicit length of 5 because it
    // ends in a zero byte, which a plain literal would cut off. The row "a%2" shows that an escape
    // cut short by the end of the text is kept as it is.
    const struct {
        const char* system;
        std::string source;
        std::string result;
    } cases[] = {
        {"url_encode", "a b/~", "a%20b%2F~"},
        {"url_encode", "\x82\xA0", "%82%A0"},
        {"url_decode", "%41%4a+%4G%GG", std::string("AJ \x04\0", 5)},
        {"url_decode", "a%2", "a%2"},
        {"base64_encode", "", ""},
        {"base64_encode", "f", "Zg=="},
        {"base64_encode", "fo", "Zm8="},
        {"base64_encode", "foo", "Zm9v"},
        {"character_reference_to_utf8", "&amp;&#65;&#x41;&#12354;", "&amp;AA\xE3\x81\x82"},
        {"character_reference_to_utf8", "&#128512;&#xD800;", "\xF0\x9F\x98\x80\xEF\xBF\xBD"},
    };
    // Every case writes the same t.r. A service that stored nothing would leave the previous
    // case's result behind and fail the comparison.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.system) + " of " + c.source);
        Var({{"name", "t.r"}, {"system", c.system}, {"source", c.source}});
        EXPECT_EQ(Text("t.r"), c.result);
    }
}

TEST_F(VarEncoding, HmacSha1OfTheKeyAndMessage)
{
    StartGame();
    // Each expected digest is base64 of a 20-byte HMAC-SHA1, which is 28 characters with one '='
    // pad. The 80-byte keys exceed the 64-byte SHA-1 block, so they are hashed before use. The
    // case with the 19-byte key expects the empty text.
    const struct {
        std::string key;
        std::string message;
        std::string result;
    } cases[] = {
        {std::string(20, '\x0B'), "Hi There", "thcxhlUFcmTii8C2+zeMjvFGvgA="},
        {std::string(80, '\xAA'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "qkrl4VJy0A6VcFY3zoo7Ve1AIRI="},
        {std::string(80, '\xAA'), "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
         "6OmdD0UjfXhta7qnllx4CLv/GpE="},
        {std::string(19, 'k'), "m", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        Var({{"name", "t.r"}, {"system", "hmac_sha1_base64"}, {"key", c.key}, {"message", c.message}});
        EXPECT_EQ(Text("t.r"), c.result);
    }
}

TEST_F(VarEncoding, SigningKeysAreHiddenFromTheTraceAndFromVariableDumps)
{
    const std::string key = "secret-key-of-twenty-bytes";
    // t.copy receives the key through $ substitution, so the redaction checked below must follow
    // the value, not the variable's name.
    StartGame("[var name=t.key data=\"" + key + "\"]\n[var name=t.copy data=$t.key]\n");
    // Debug level 3 traces each tag, and the log is cleared after the setup tags, so the trace
    // holds only the two Var lines counted below.
    m_engine->SetDebugLevel(3);
    m_log.clear();
    Var({{"name", "t.sig"}, {"system", "hmac_sha1_base64"}, {"key", key}, {"message", "m"}});
    // An assignment that copies the key after it was used for signing.
    Var({{"name", "t.later"}, {"data", "k=" + key}});
    const std::vector<std::string> trace = TakeLog();
    ASSERT_EQ(trace.size(), 2u);
    // The trace names the service but must not show the key on either line, including the line of
    // the later copy.
    EXPECT_NE(trace[0].find("hmac_sha1_base64"), std::string::npos);
    for (const std::string& line : trace) {
        EXPECT_EQ(line.find(key), std::string::npos) << line;
    }
    // The stored value keeps the key. Only the trace and the dumps hide it.
    EXPECT_EQ(Text("t.later"), "k=" + key);

    // What a variable dump shows of each value.
    EXPECT_EQ(m_engine->RedactSecrets(Text("t.key")), "***");
    EXPECT_EQ(m_engine->RedactSecrets(Text("t.copy")), "***");
    EXPECT_EQ(m_engine->RedactSecrets(Text("t.later")), "***");
    // Any value that contains the key is masked, even the one with the "k=" prefix, while the
    // signature computed from it is shown unchanged.
    EXPECT_EQ(m_engine->RedactSecrets(Text("t.sig")), Text("t.sig"));
}

// Pins TZ to UTC for each test so file times format the same on every machine, and restores the
// caller's zone afterwards.
class VarFileData : public VarTagTest {
protected:
    void SetUp() override
    {
        VarTagTest::SetUp();
        // The pointer from getenv can be invalidated by setenv, so the zone is copied into m_zone
        // before it is changed.
        const char* zone = std::getenv("TZ");
        // The flag tells an unset TZ apart from an empty one, so TearDown unsets TZ rather than
        // setting it to the empty text.
        m_hadZone = zone != nullptr;
        m_zone = m_hadZone ? zone : "";
        setenv("TZ", "UTC", 1);
        // tzset makes the time functions read the new TZ.
        tzset();
    }
    void TearDown() override
    {
            if (m_hadZone) {
            setenv("TZ", m_zone.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        // tzset is called again so the restored zone takes effect before the next test.
        tzset();
        VarTagTest::TearDown();
    }
    void Touch(const std::string& name, std::time_t when)
    {
        const std::string path = m_directory + "/" + name;
        // Access and modification times are both set to the same count of seconds.
        utimbuf times{when, when};
        ASSERT_EQ(utime(path.c_str(), &times), 0);
    }

    bool m_hadZone = false;
    std::string m_zone;
};

TEST_F(VarFileData, FileCrcInItsFourForms)
{
    Write("check.txt", "123456789");
    Write("empty.txt", "");
    // The pack holds packed.txt with the same bytes as check.txt. The last case shows that
    // file_crc reads only plain files.
    Write("root.pfs", test::BuildPack(test::PackFormat::Pf0, {{"packed.txt", "123456789"}}));
    StartGame();
    // zerox or caps given with an empty value counts as on, and "0" counts as off. The empty file
    // gives "0" without padding, and a missing file gives the empty text.
    const struct {
        const char* file;
        Params flags;
        std::string result;
    } cases[] = {
        {"check.txt", {}, "cbf43926"},
        {"check.txt", {{"caps", "1"}}, "CBF43926"},
        {"check.txt", {{"zerox", ""}}, "0xcbf43926"},
        {"check.txt", {{"zerox", "1"}, {"caps", "1"}}, "0x" "CBF43926"},
        {"check.txt", {{"zerox", "0"}, {"caps", "0"}}, "cbf43926"},
        {"empty.txt", {}, "0"},
        {"missing.txt", {}, ""},
        // Plain files only: a pack entry is not read.
        {"packed.txt", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Params params = c.flags;
        params["name"] = "t.crc";
        params["system"] = "file_crc";
        params["file"] = c.file;
        Var(params);
        EXPECT_EQ(Text("t.crc"), c.result);
    }
}

TEST_F(VarFileData, FileCrcOfAFileLargerThanItsBuffer)
{
    // 3 MiB of "123456789" repeated, so that three buffers and a part are read.
    std::string big;
    // Appending 9-byte chunks until the size reaches 3 MiB + 5 stops at 349526 chunks, which is
    // 3145734 bytes, or 3 MiB + 6. The last buffer therefore holds only 6 bytes.
    while (big.size() < 3 * 1048576 + 5) {
        big += "123456789";
    }
    Write("big.bin", big);
    StartGame();
    Var({{"name", "t.crc"}, {"system", "file_crc"}, {"file", "big.bin"}});
    EXPECT_EQ(Text("t.crc"), "6a2c33a8");
}

TEST_F(VarFileData, FileUpdateTimeOfASavedFile)
{
    Write("save/slot.dat", "x");
    Touch("save/slot.dat", 1236262029);  // 2009-03-05 14:07:09 UTC
    Write("save/sub/deep.dat", "x");
    Touch("save/sub/deep.dat", 1236262029);
    // This file is written to the game folder only, so the service, which looks in the save
    // folder, reports it as missing.
    Write("game-only.dat", "x");
    StartGame();
    // The base directory is recorded so the loop can check that the service leaves it unchanged.
    const std::string base = platform::GetBaseDirectory();
    // Format letters are replaced wherever they stand: "date: d" gives "5ate: 5". yy is two
    // digits, and M and d have no padding. Names match regardless of case and may use a backslash.
    // A folder counts as not existing, and a missing file with no noexist gives the empty text.
    const struct {
        Params params;
        std::string result;
    } cases[] = {
        {{{"file", "slot.dat"}}, "2009/03/05 14:07:09"},
        {{{"file", "slot.dat"}, {"format", ""}}, "2009/03/05 14:07:09"},
        {{{"file", "slot.dat"}, {"format", "yy-M-d"}}, "09-3-5"},
        {{{"file", "slot.dat"}, {"format", "date: d"}}, "5ate: 5"},
        {{{"file", "SLOT.DAT"}, {"format", "yyyy"}}, "2009"},
        {{{"file", "sub\\deep.dat"}, {"format", "yyyy"}}, "2009"},
        {{{"file", "sub"}, {"noexist", "a folder"}}, "a folder"},
        {{{"file", "missing.dat"}, {"noexist", "never"}}, "never"},
        {{{"file", "missing.dat"}}, ""},
        {{{"file", "game-only.dat"}, {"noexist", "-"}}, "-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.params.at("file") + " -> " + c.result);
        Params params = c.params;
        params["name"] = "t.time";
        params["system"] = "file_update_time";
        Var(params);
        EXPECT_EQ(Text("t.time"), c.result);
        EXPECT_EQ(platform::GetBaseDirectory(), base) << "relative names stay the game folder's";
    }
}

} // namespace
} // namespace vordane::vartest
