#include <gtest/gtest.h>

#include <string>

#include "classes/common/net/UrlEncode.h"

namespace vordane {
namespace {

TEST(UrlDecode, ReadsEscapesAsStrtolReadsTwoCharacters)
{
    const struct {
        std::string text;
        std::string decoded;
    } cases[] = {
        {"%41%4a+%4G%GG", std::string("AJ \x04\0", 5)},
        {"a%20b%2F~", "a b/~"},
        {"%e3%81%82", "\xE3\x81\x82"},
        // Blanks and a sign are taken as strtol takes them.
        {"% 9", "\x09"},
        {"%-1", "\xFF"},
        // No conversion: the bytes stand as they come.
        {"\x82\xA0", "\x82\xA0"},
        // An escape cut short by the end is kept; the scan never reads past the text.
        {"ab%", "ab%"},
        {"ab%4", "ab%4"},
        {"%", "%"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(UrlDecode(c.text), c.decoded);
    }
}

TEST(UrlDecode, UndoesUrlEncodeForEveryByte)
{
    std::string all;
    for (int i = 0; i < 256; ++i) {
        all += static_cast<char>(i);
    }
    EXPECT_EQ(UrlDecode(UrlEncode(all)), all);
}

} // namespace
} // namespace vordane
