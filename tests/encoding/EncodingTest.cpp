/*
 * Checks four text encoders against fixed tables of input and expected output: Base64 with
 * padding, HMAC-SHA1 returned as Base64, hexadecimal formatting of 32-bit values, and decoding of
 * numeric character references to UTF-8. Each test walks an array of cases through one function,
 * and SCOPED_TRACE or a streamed label names the case that failed. Two helpers in the anonymous
 * namespace build the inputs: Repeat makes runs of one byte, and Base64 calls the encoder on a
 * whole std::string.
 */
#include "classes/common/encoding/Base64Encode.h"
#include "classes/common/encoding/CharacterReferencesToUtf8.h"
#include "classes/common/encoding/FormatHex.h"
#include "classes/common/encoding/HmacSha1.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using namespace vordane;

namespace {

std::string Repeat(char c, std::size_t count)
{
    return std::string(count, c);
}

// Passes a pointer and a size rather than a C string, so the three-byte case that starts with a
// zero byte is encoded in full.
std::string Base64(const std::string& bytes)
{
    return Base64Encode(bytes.data(), bytes.size());
}

} // namespace

TEST(Base64Encode, PadsToWholeQuadruples)
{
    const struct {
        std::string bytes;
        std::string text;
    } cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\0\xFF\xFE", 3), "AP/+"},
        {"\xFB\xEF", "++8="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Base64(c.bytes), c.text);
    }
    // No line breaks, whatever the length.
    EXPECT_EQ(Base64(Repeat('a', 300)).find('\n'), std::string::npos);
    // 300 bytes make 100 groups of three, and each group gives four characters, so the result is
    // 400 characters with no padding.
    EXPECT_EQ(Base64(Repeat('a', 300)).size(), 400u);
}

TEST(HmacSha1, KnownDigestsInBase64)
{
    // 80 bytes is longer than the 64-byte SHA-1 block, so HMAC hashes the key before using it.
    const std::string aa80 = Repeat('\xAA', 80);
    // The bytes 1 to 65 are one byte past a block, so HMAC replaces the key by its digest; that is
    // why the row with this key and the row with its digest expect the same result.
    const std::string key65 = [] {
        std::string key;
        for (int i = 1; i <= 65; ++i) {
            key += static_cast<char>(i);
        }
        return key;
    }();
    // The SHA-1 of key65.
    const std::string key65Digest = "\x70\x59\xd4\x34\xa3\xb6\x28\x25\x5c\x3e\xf8\xc8\x92\x83\x9a\xb3\xb9\x1c\x4f\xe6";
    const struct {
        const char* what;
        std::string key;
        std::string message;
        std::string base64;
    } cases[] = {
        {"RFC 2202 case 1", Repeat('\x0B', 20), "Hi There", "thcxhlUFcmTii8C2+zeMjvFGvgA="},
        {"RFC 2202 case 6", aa80, "Test Using Larger Than Block-Size Key - Hash Key First",
         "qkrl4VJy0A6VcFY3zoo7Ve1AIRI="},
        {"RFC 2202 case 7", aa80, "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
         "6OmdD0UjfXhta7qnllx4CLv/GpE="},
        {"a 20-byte key and an empty message", Repeat('k', 20), "", "mt46LbKEAjZkAzZd2jPDqIvwtz8="},
        {"a key of exactly one block is used as it is", Repeat('k', 64), "m", "1StbMDk8IPQjhwu20K1iKwKEjKk="},
        {"a 65-byte key", key65, "message", "eQ6dqD1YaK8BE7yuZQKHwQCevMs="},
        {"the digest of that key", key65Digest, "message", "eQ6dqD1YaK8BE7yuZQKHwQCevMs="},
        {"a 19-byte key is refused", Repeat('k', 19), "m", ""},
        {"the empty key is refused", "", "m", ""},
    };
    // The two refused rows set the lower limit: a key of 19 bytes or an empty key gives an empty
    // string, while the 20-byte rows give real digests.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(HmacSha1(c.key, c.message), c.base64);
    }
}

// Each value gets only as many digits as it needs, so 0xABCD gives four digits and zero gives a
// single "0"; the prefix is added in front when asked for.
TEST(FormatHex, FourFormsWithoutLeadingZeros)
{
    const struct {
        uint32_t value;
        bool prefix;
        bool capitals;
        const char* text;
    } cases[] = {
        {0xCBF43926u, false, false, "cbf43926"},
        {0xCBF43926u, false, true, "CBF43926"},
        {0xCBF43926u, true, false, "0xcbf43926"},
        {0xCBF43926u, true, true, "0xCBF43926"},
        {0xABCDu, false, false, "abcd"},
        {0u, false, false, "0"},
        {0u, true, true, "0x0"},
        {0xFFFFFFFFu, false, true, "FFFFFFFF"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatHex(c.value, c.prefix, c.capitals), c.text);
    }
}

TEST(CharacterReferencesToUtf8, DecodesNumericReferencesOnly)
{
    // "&#" with no digits reads as the value zero, which is written out as one zero byte rather
    // than dropped; hence the std::string built with an explicit length of 1.
    const struct {
        std::string text;
        std::string decoded;
    } cases[] = {
        {"&#12354;", "\xE3\x81\x82"},
        {"&#x3042;", "\xE3\x81\x82"},
        {"&#X3042;", "\xE3\x81\x82"},
        {"&#65;&#x41;", "AA"},
        {"a&#66;c", "aBc"},
        // Named entities and a lone ampersand stay as they are.
        {"&amp;&lt;", "&amp;&lt;"},
        {"a & b", "a & b"},
        {"&", "&"},
        {"&#", std::string("\0", 1)},
        // The byte after the number is dropped whatever it is.
        {"&#65x", "A"},
        {"&#65", "A"},
        // strtoul's reading: blanks and "0x" in base 16.
        {"&# 65;", "A"},
        {"&#x0x41;", "A"},
        // Above U+FFFF: the character itself, in four bytes.
        {"&#128512;", "\xF0\x9F\x98\x80"},
        {"&#x1F600;", "\xF0\x9F\x98\x80"},
        // No character: surrogates and numbers past U+10FFFF give U+FFFD.
        {"&#xD800;", "\xEF\xBF\xBD"},
        {"&#xDFFF;", "\xEF\xBF\xBD"},
        {"&#x110000;", "\xEF\xBF\xBD"},
        {"&#99999999999;", "\xEF\xBF\xBD"},
        // Bytes outside references are not converted.
        {"\xE3\x81\x82&#x3044;", "\xE3\x81\x82\xE3\x81\x84"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CharacterReferencesToUtf8(c.text), c.decoded);
    }
}
