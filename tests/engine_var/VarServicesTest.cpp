// [var]: assignment, dispatch, and the variable, array, string, charset, date and file services.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "classes/common/script/CVordaneVariables.h"
#include "platform/clock/Clock.h"
#include "platform/os/Path.h"
#include "tests/engine_var/VarTagFixture.h"
#include "tests/support/PackWriter.h"

namespace vordane::vartest {
namespace {

// Shift_JIS "あ" and "漢"; the same characters in the other codes.
const std::string kSjis = "\x82\xA0\x8A\xBF" "A";
// Each constant ends in the same single-byte A, so a conversion that loses the text after the
// double-byte part fails.
const std::string kEuc = "\xA4\xA2\xB4\xC1" "A";
const std::string kJis = "\x1B$B\x24\x22\x34\x41\x1B(BA";
const std::string kUtf8 = "\xE3\x81\x82\xE6\xBC\xA2" "A";

typedef VarTagTest VarTag;

TEST_F(VarTag, DataAssignsTextAndSystemNamesAServiceExactly)
{
    StartGame();
    // When both data and system are given, data is assigned and the system is not run.
    Var({{"name", "t.a"}, {"data", "12"}, {"system", "os"}});
    EXPECT_EQ(Text("t.a"), "12");
    // data is evaluated as an expression, so "$t.a + 1" stores "13".
    Var({{"name", "t.b"}, {"data", "$t.a + 1"}});
    EXPECT_EQ(Text("t.b"), "13");
    // An empty data value still creates the variable.
    Var({{"name", "t.empty"}, {"data", ""}});
    EXPECT_TRUE(Has("t.empty"));

    // A tag with no data and with a system that is absent, empty or in the wrong case ("OS")
    // changes no variable and logs nothing.
    const auto before = All();
    Var({{"name", "t.c"}});
    Var({{"name", "t.c"}, {"system", "OS"}});
    Var({{"name", "t.c"}, {"system", ""}});
    EXPECT_EQ(All(), before);
    EXPECT_TRUE(TakeLog().empty());

    Var({{"name", "t.os"}, {"system", "os"}});
    // The os service reports "windows" here.
    EXPECT_EQ(Text("t.os"), "windows");
}

TEST_F(VarTag, VarExistLooksInTheTopScopeOnlyWhenLocal)
{
    StartGame();
    m_engine->GetVariables()->SetText("a", "1");
    const struct {
        const char* what;
        Params params;
        bool inScope;
        int32_t result;
    } cases[] = {
        {"global", {{"target", "a"}}, false, 1},
        {"missing", {{"target", "b"}}, false, 0},
        {"local=0 is off", {{"target", "a"}, {"local", "0"}}, false, 1},
        {"local outside any scope", {{"target", "a"}, {"local", "1"}}, false, 0},
        {"local holds it", {{"target", "l"}, {"local", ""}}, true, 1},
        {"the scope does not hold the global", {{"target", "a"}, {"local", "1"}}, true, 0},
        {"from a scope the global is found", {{"target", "a"}}, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.inScope) {
            // PushScope returns the new scope, and l is set there. The scope is popped straight
            // after Var, so the next case starts with no scope.
            m_engine->GetVariables()->PushScope()->SetText("l", "x");
        }
        Params params = c.params;
        params["name"] = "t.r";
        params["system"] = "var_exist";
        Var(params);
        if (c.inScope) {
            m_engine->GetVariables()->PopScope();
        }
        EXPECT_EQ(Int("t.r"), c.result);
    }
}

TEST_F(VarTag, DeleteErasesAVariableOrAnArray)
{
    StartGame();
    auto& variables = *m_engine->GetVariables();
    variables.SetText("a", "x");
    variables.SetText("a.0", "y");
    variables.SetInt("a.size", 1);
    variables.SetText("b.0", "z");
    variables.SetInt("b.size", 1);
    variables.SetText("bb", "w");
    variables.PushScope()->SetText("b.1", "local");

    // a exists as a plain variable, and only it is erased; a.0 and a.size stay.
    Var({{"name", "a"}, {"system", "delete"}});
    EXPECT_FALSE(Has("a"));
    EXPECT_TRUE(Has("a.0") && Has("a.size"));

    // b has no plain variable, and its elements are erased. bb stays because it is not under "b.",
    // and the scope's b.1 is untouched.
    Var({{"name", "b"}, {"system", "delete"}});
    EXPECT_FALSE(Has("b.0") || Has("b.size"));
    EXPECT_TRUE(Has("bb"));
    EXPECT_EQ(Text("b.1"), "local");

    // The empty name erases every global variable but leaves the scope's.
    Var({{"name", ""}, {"system", "delete"}});
    EXPECT_TRUE(All().empty());
    EXPECT_EQ(Text("b.1"), "local");
}

TEST_F(VarTag, ArraySetsSizeZeroAndKeepsElements)
{
    StartGame();
    m_engine->GetVariables()->SetText("a.0", "x");
    m_engine->GetVariables()->SetInt("a.size", 1);
    // array writes a size of 0 and does not touch an existing element.
    Var({{"name", "a"}, {"system", "array"}});
    EXPECT_EQ(Int("a.size"), 0);
    EXPECT_EQ(Text("a.0"), "x");
}

TEST_F(VarTag, RandomStaysInItsRangeWhateverTheBounds)
{
    StartGame();
    // Without bounds the draw is 0 to 65535. A range wider than that gets only its first 65536
    // values. Reversed bounds are swapped, so min 1 max 0 gives 0 to 1. A single bound gives the
    // range from 0 to it.
    const struct {
        const char* what;
        Params bounds;
        int64_t low;
        int64_t high;
    } cases[] = {
        {"no bounds", {}, 0, 65535},
        {"a die", {{"min", "1"}, {"max", "6"}}, 1, 6},
        {"min equals max", {{"min", "3"}, {"max", "3"}}, 3, 3},
        {"negative", {{"min", "-5"}, {"max", "-2"}}, -5, -2},
        // Wider than the draw: only the first 65536 values.
        {"wide", {{"min", "10"}, {"max", "1000000"}}, 10, 10 + 65535},
        // Reversed or empty ranges would divide by zero or by a negative number.
        {"reversed", {{"min", "6"}, {"max", "1"}}, 1, 6},
        {"one past", {{"min", "1"}, {"max", "0"}}, 0, 1},
        {"only min", {{"min", "5"}}, 0, 5},
        {"only max", {{"max", "5"}}, 0, 5},
        {"the whole 32 bits", {{"min", "-2147483648"}, {"max", "2147483647"}}, -2147483648LL, -2147483648LL + 65535},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::set<int32_t> seen;
        // Each case draws 200 times into the same t.r.
        for (int i = 0; i < 200; ++i) {
            Params params = c.bounds;
            params["name"] = "t.r";
            params["system"] = "random";
            Var(params);
            const int32_t r = Int("t.r");
            // ASSERT ends the whole test at the first draw out of range, rather than logging up to
            // 200 failures.
            ASSERT_GE(r, c.low);
            ASSERT_LE(r, c.high);
            seen.insert(r);
        }
        // A die shows every face in 200 throws.
        if (c.high - c.low == 5) {
            EXPECT_EQ(seen.size(), 6u);
        }
    }
}

TEST_F(VarTag, LengthFindAndSubstrCountBytes)
{
    StartGame();
    const std::string pair = "\x82\xA0\x82\xA2";  // あい in Shift_JIS
    const struct {
        const char* what;
        Params params;
        std::string result;
    } cases[] = {
        {"length of two double-byte characters", {{"system", "length"}, {"source", pair}}, "4"},
        {"length of nothing", {{"system", "length"}}, "0"},
        {"find the second character", {{"system", "find"}, {"source", pair}, {"string", "\x82\xA2"}}, "2"},
        {"find nothing", {{"system", "find"}, {"source", pair}, {"string", "x"}}, "-1"},
        {"find the empty text", {{"system", "find"}, {"source", pair}, {"string", ""}}, "0"},
        // Byte-wise: a match may start on a trail byte.
        {"find across characters", {{"system", "find"}, {"source", pair}, {"string", "\xA0\x82"}}, "1"},
        {"substr of a lead byte", {{"system", "substr"}, {"source", pair}, {"position", "0"}, {"length", "1"}}, "\x82"},
        {"substr of the last three", {{"system", "substr"}, {"source", "abcde"}, {"position", "2"}, {"length", "3"}},
         "cde"},
        {"substr at the end", {{"system", "substr"}, {"source", "abcde"}, {"position", "5"}, {"length", "0"}}, ""},
        {"substr reads integers", {{"system", "substr"}, {"source", "abcde"}, {"position", "1x"}, {"length", " 2"}},
         "bc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // t.r is reset before each case, so a service that stored nothing shows up as "unset".
        m_engine->GetVariables()->SetText("t.r", "unset");
        Params params = c.params;
        params["name"] = "t.r";
        Var(params);
        // "1x" reads as 1 and " 2" reads as 2: position and length are read as leading integers.
        EXPECT_EQ(Text("t.r"), c.result);
    }
    // None of these cases writes to the log.
    EXPECT_TRUE(TakeLog().empty());
}

TEST_F(VarTag, SubstrOutOfRangeLogsAndStoresNothing)
{
    StartGame();
    const std::string negative = "main.iet(7): positionパラメータまたはlengthパラメータに負の値が設定されています。";
    const std::string beyond = "main.iet(7): positionパラメータとlengthパラメータの合計が、sourceパラメータの長さを超えています。";
    const struct {
        const char* position;
        const char* length;
        std::string message;
    } cases[] = {
        {"2", "4", beyond},
        {"-1", "1", negative},
        {"0", "-1", negative},
        {"6", "0", beyond},
        // Summed in 64 bits: a 32-bit sum would wrap to a negative number and pass.
        {"2147483647", "2147483647", beyond},
        {"1", "2147483647", beyond},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.position) + " " + c.length);
        // On refusal nothing is stored, so t.r keeps "unchanged". Position 5 with length 0 is
        // accepted by the previous test, while "2" plus "4" is 6, past the 5 bytes, and is
        // refused.
        m_engine->GetVariables()->SetText("t.r", "unchanged");
        Var({{"name", "t.r"}, {"system", "substr"}, {"source", "abcde"}, {"position", c.position},
             {"length", c.length}});
        EXPECT_EQ(Text("t.r"), "unchanged");
        EXPECT_EQ(TakeLog(), std::vector<std::string>{c.message});
    }
}

TEST_F(VarTag, ImplodeJoinsTheElementsItCounts)
{
    StartGame();
    auto& variables = *m_engine->GetVariables();
    variables.SetInt("a.size", 3);
    variables.SetText("a.0", "x");
    variables.SetText("a.2", "z");
    variables.SetText("a.3", "beyond the size");
    // The size is stored as the text "-2", which is read as a negative integer, so the join is
    // empty.
    variables.SetText("n.size", "-2");
    const struct {
        const char* what;
        Params params;
        std::string result;
    } cases[] = {
        {"a missing element", {{"source", "a"}}, "x,,z"},
        {"a delimiter", {{"source", "a"}, {"delimiter", " / "}}, "x /  / z"},
        {"an empty delimiter", {{"source", "a"}, {"delimiter", ""}}, "xz"},
        {"no array", {{"source", "none"}}, ""},
        {"a negative size", {{"source", "n"}}, ""},
        {"no source", {}, "unset"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        variables.SetText("t.r", "unset");
        Params params = c.params;
        params["name"] = "t.r";
        params["system"] = "implode";
        Var(params);
        EXPECT_EQ(Text("t.r"), c.result);
    }
}

TEST_F(VarTag, ExplodeSplitsWithEscapesAndEndsOnAnyText)
{
    StartGame();
    typedef std::vector<std::string> List;
    const struct {
        const char* what;
        Params params;
        List pieces;
    } cases[] = {
        {"an empty piece", {{"source", "a,b,,c"}}, {"a", "b", "", "c"}},
        {"the empty text", {{"source", ""}}, {""}},
        {"a trailing delimiter", {{"source", "a,"}}, {"a", ""}},
        {"an escaped delimiter", {{"source", "a\\,b"}}, {"a,b"}},
        {"a long delimiter cut by the end", {{"source", "a::b:"}, {"delimiter", "::"}}, {"a", "b", ""}},
        {"escape characters of its own", {{"source", "a^,b\\,c"}, {"escape", "^"}}, {"a,b\\", "c"}},
        {"no escape at all", {{"source", "a\\,b"}, {"escape", ""}}, {"a\\", "b"}},
        // "ソ" 83 5C: its trail byte is no escape.
        {"a trail byte like an escape", {{"source", "\x83\x5C,b"}}, {"\x83\x5C", "b"}},
        // Where the scan could run past the text.
        {"an empty delimiter", {{"source", "a,b"}, {"delimiter", ""}}, {"a,b"}},
        {"a trailing escape", {{"source", "a,b\\"}}, {"a", "b"}},
        {"a lead byte at the end", {{"source", "a,b\x82"}}, {"a", "b\x82"}},
        {"an escaped lead byte at the end", {{"source", "a\\\x82"}}, {"a\x82"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The array is deleted before each case, so elements left over from a longer earlier
        // result cannot pass as pieces.
        Var({{"name", "t.e"}, {"system", "delete"}});
        Params params = c.params;
        params["name"] = "t.e";
        params["system"] = "explode";
        Var(params);
        EXPECT_EQ(Array("t.e"), c.pieces);
    }

    Var({{"name", "t.e"}, {"system", "delete"}});
    // Without a source nothing is written, not even a size.
    Var({{"name", "t.e"}, {"system", "explode"}});
    EXPECT_FALSE(Has("t.e.size"));
}

TEST_F(VarTag, ExplodeWalksAUtf8GameAsUtf8)
{
    StartGame(std::string(), true);
    // "月" E6 9C 88: walked as Shift_JIS, its last byte would take the "|" or "\" after it.
    const std::string moon = "\xE6\x9C\x88";
    Var({{"name", "t.e"}, {"system", "explode"}, {"source", moon + "|b"}, {"delimiter", "|"}});
    EXPECT_EQ(Int("t.e.size"), 2);
    EXPECT_EQ(Text("t.e.0"), moon);
    // The escape after the character still applies, so the first piece keeps its comma.
    Var({{"name", "t.f"}, {"system", "explode"}, {"source", moon + "\\,b," + moon}});
    EXPECT_EQ(Int("t.f.size"), 2);
    EXPECT_EQ(Text("t.f.0"), moon + ",b");
    EXPECT_EQ(Text("t.f.1"), moon);
}

TEST_F(VarTag, ConvertEncodingChainsEveryPair)
{
    StartGame();
    const std::map<std::string, std::string> texts = {{"sjis", kSjis}, {"euc", kEuc}, {"jis", kJis}, {"utf8", kUtf8}};
    // Twelve ordered pairs of the four codes are tried.
    for (const auto& from : texts) {
        for (const auto& to : texts) {
            // A code to itself is skipped because convert_encoding refuses equal from and to, as
            // the refusal test shows.
            if (from.first == to.first) {
                continue;
            }
            SCOPED_TRACE(from.first + " to " + to.first);
            Var({{"name", "t.r"}, {"system", "convert_encoding"}, {"source", from.second}, {"from", from.first},
                 {"to", to.first}});
            EXPECT_EQ(Text("t.r"), to.second);
        }
    }
    // Cut and broken text: every bad sequence becomes one replacement, shown as "?" where the
    // target cannot hold U+FFFD, and what follows it is kept.
    const struct {
        const char* from;
        const char* to;
        std::string source;
        std::string result;
    } broken[] = {
        {"sjis", "utf8", "A\x82", "A\xEF\xBF\xBD"},
        {"sjis", "euc", "\x82,A", "?,A"},
        {"euc", "sjis", "\xA4", "?"},
        {"jis", "utf8", "\x1B$B\x24", "\xEF\xBF\xBD"},
        {"jis", "sjis", "\x1B$Q\x80" "A", "?$Q?A"},
        {"utf8", "sjis", "\xE3\x81", "?"},
        {"utf8", "euc", "\xFF" "A", "?A"},
        {"utf8", "jis", "\xC0\xAF", "??"},
    };
    for (const auto& c : broken) {
        SCOPED_TRACE(std::string(c.from) + " to " + c.to + " of broken text");
        Var({{"name", "t.r"}, {"system", "convert_encoding"}, {"source", c.source}, {"from", c.from}, {"to", c.to}});
        EXPECT_EQ(Text("t.r"), c.result);
    }

    // to_utf8 and to_sjis take no from or to, and they match the chained conversions above.
    Var({{"name", "t.u"}, {"system", "to_utf8"}, {"source", kSjis}});
    EXPECT_EQ(Text("t.u"), kUtf8);
    Var({{"name", "t.s"}, {"system", "to_sjis"}, {"source", kUtf8}});
    EXPECT_EQ(Text("t.s"), kSjis);
    EXPECT_TRUE(TakeLog().empty());
}

// EUC-JP and JIS text meets Unicode as EUC-JP maps it (0xA1C1 is WAVE DASH), while Shift_JIS
// reads as code page 932 (0x8160 is FULLWIDTH TILDE); between the Japanese codes the code changes
// and the character stays.
TEST_F(VarTag, ConvertEncodingReadsEucAndJisAsEucJp)
{
    StartGame();
    const std::string waveDash = "\xE3\x80\x9C";
    const std::string fullwidthTilde = "\xEF\xBD\x9E";
    const std::string minusSign = "\xE2\x88\x92";
    const struct {
        const char* from;
        const char* to;
        std::string source;
        std::string result;
    } cases[] = {
        {"euc", "utf8", "\xA1\xC1\xA1\xDD", waveDash + minusSign},
        {"jis", "utf8", "\x1B$B!A!]\x1B(B", waveDash + minusSign},
        {"utf8", "euc", waveDash + minusSign, "\xA1\xC1\xA1\xDD"},
        {"utf8", "jis", waveDash, "\x1B$B!A\x1B(B"},
        {"sjis", "utf8", "\x81\x60", fullwidthTilde},
        {"sjis", "euc", "\x81\x60\x81\x7C", "\xA1\xC1\xA1\xDD"},
        {"euc", "sjis", "\xA1\xC1\xA1\xDD", "\x81\x60\x81\x7C"},
        {"jis", "sjis", "\x1B$B!A\x1B(B", "\x81\x60"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " to " + c.to);
        Var({{"name", "t.r"}, {"system", "convert_encoding"}, {"source", c.source}, {"from", c.from}, {"to", c.to}});
        EXPECT_EQ(Text("t.r"), c.result);
    }
}

TEST_F(VarTag, ConvertEncodingRefusesWithThreeMessages)
{
    StartGame();
    const std::string prefix = "main.iet(7): [var system=\"convert_encoding\"] ";
    const std::string missing = prefix + "変換元文字コード(from)または変換先文字コード(to)の指定がありません。";
    const std::string badFrom = prefix + "変換元文字コード(from)に未知の文字コードが指定されています。";
    const std::string badTo = prefix + "変換先文字コード(to)に未知の文字コードが指定されています。";
    const struct {
        Params params;
        // Code names are case-sensitive and exact: "SJIS" and "utf-8" are unknown. An empty from
        // counts as unknown, not missing. Equal from and to is reported as a bad to.
        std::string message;
    } cases[] = {
        {{{"to", "utf8"}}, missing},
        {{{"from", "sjis"}}, missing},
        {{{"from", "SJIS"}, {"to", "utf8"}}, badFrom},
        {{{"from", ""}, {"to", "utf8"}}, badFrom},
        {{{"from", "sjis"}, {"to", "sjis"}}, badTo},
        {{{"from", "sjis"}, {"to", "utf-8"}}, badTo},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        m_engine->GetVariables()->SetText("t.r", "unchanged");
        Params params = c.params;
        params["name"] = "t.r";
        params["system"] = "convert_encoding";
        // Every case gives the same valid source, so only from and to decide the message.
        params["source"] = kSjis;
        Var(params);
        EXPECT_EQ(Text("t.r"), "unchanged");
        EXPECT_EQ(TakeLog(), std::vector<std::string>{c.message});
    }
}

TEST_F(VarTag, DateAndUnixTimeReadTheWallClock)
{
    StartGame();
    platform::VirtualClock& clock = *m_clock;
    // This fixture does not pin TZ, so the test saves the zone and restores it right after its
    // last Var, before the checks.
    const char* zone = std::getenv("TZ");
    const std::string oldZone = zone != nullptr ? zone : "";
    setenv("TZ", "UTC", 1);
    tzset();
    // 2009-01-05 07:08:09 UTC.
    clock.SetWallTime(1231139289);
    Var({{"name", "t.d"}, {"system", "date"}});
    Var({{"name", "t.u"}, {"system", "unixtime"}});
    // One second past the 32-bit range wraps as the count always did.
    clock.SetWallTime(2147483648LL);
    Var({{"name", "t.w"}, {"system", "unixtime"}});
    if (zone != nullptr) {
        setenv("TZ", oldZone.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();

    EXPECT_EQ(Int("t.d.year"), 2009);
    EXPECT_EQ(Int("t.d.month"), 1);
    EXPECT_EQ(Int("t.d.day"), 5);
    EXPECT_EQ(Int("t.d.hour"), 7);
    EXPECT_EQ(Int("t.d.minute"), 8);
    EXPECT_EQ(Int("t.d.second"), 9);
    EXPECT_EQ(Int("t.u"), 1231139289);
    // 2147483648 is 2^31, and read as a signed 32-bit count it becomes -2^31, which is INT32_MIN.
    EXPECT_EQ(Int("t.w"), INT32_MIN);
}

// [var system=file_exist] of a file, with save=... unless save is null.
class FileExistTag : public VarTagTest {
protected:
    // What t.r became.
    int32_t FileExist(const char* file, const char* save)
    {
        Params params = {{"name", "t.r"}, {"system", "file_exist"}, {"file", file}};
        // A null save leaves the parameter out. The cases below show that an empty value counts as
        // on, just as "1" does.
        if (save != nullptr) {
            params["save"] = save;
        }
        Var(params);
        return Int("t.r");
    }
};

TEST_F(FileExistTag, LooksInTheSaveDirectoryWhenAsked)
{
    Write("loose.txt", "x");
    Write("save/saved.txt", "x");
    Write("root.pfs", test::BuildPack(test::PackFormat::Pf0, {{"packed.txt", "x"}}));
    StartGame();
    const struct {
        const char* file;
        const char* save;  // nullptr: absent
        int32_t result;
    } cases[] = {
        {"loose.txt", nullptr, 1},
        {"LOOSE.TXT", nullptr, 1},
        {"saved.txt", nullptr, 0},
        {"packed.txt", nullptr, 1},
        {"missing.txt", nullptr, 0},
        {"", nullptr, 0},
        {"saved.txt", "1", 1},
        {"saved.txt", "", 1},
        {"saved.txt", "0", 0},
        {"loose.txt", "0", 1},
        // In the save directory a game-directory file is not there, a pack entry still is.
        {"loose.txt", "1", 0},
        {"packed.txt", "1", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " save=" + (c.save != nullptr ? c.save : "(absent)"));
        EXPECT_EQ(FileExist(c.file, c.save), c.result);
        // The service must leave the base directory on the game folder.
        EXPECT_EQ(platform::GetBaseDirectory(), m_directory);
    }
}

// With save=1 the loose file is the save folder's, the packs still the game's: a pack of the save
// folder, where players put the saves they share, is never mounted, so it neither answers for a
// file nor stands for the game's pack of that name afterwards.
TEST_F(FileExistTag, InTheSaveFolderMountsNoPackThere)
{
    // Both folders hold a pack named extra.pfs with different entries, so a hit on x.txt would
    // show that the save folder's pack had been mounted.
    Write("extra.pfs", test::BuildPack(test::PackFormat::Pf1, {{"ch.txt", "the game's"}}));
    Write("save/extra.pfs", test::BuildPack(test::PackFormat::Pf1, {{"x.txt", "a player's"}}));
    Write("save/extra/loose.txt", "a player's");
    StartGame();
    const struct {
        const char* file;
        const char* save;  // nullptr: absent
        int32_t result;
    } cases[] = {
        {"extra/x.txt", "1", 0},
        {"extra/ch.txt", "1", 1},
        {"extra/ch.txt", nullptr, 1},
        {"extra/x.txt", nullptr, 0},
        {"extra/loose.txt", "1", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " save=" + (c.save != nullptr ? c.save : "(absent)"));
        EXPECT_EQ(FileExist(c.file, c.save), c.result);
    }
}

} // namespace
} // namespace vordane::vartest
