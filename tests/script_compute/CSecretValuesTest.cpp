#include "classes/common/script/CSecretValues.h"

#include <gtest/gtest.h>

#include <string>

using vordane::CSecretValues;

TEST(CSecretValues, HidesTextsThatAreOrHoldASecret)
{
    const std::string key = "0123456789abcdefghij";  // 20 bytes, a signing key
    CSecretValues secrets;
    EXPECT_EQ(secrets.Redact(key), key);

    secrets.Add(key);
    secrets.Add("short");
    secrets.Add("");
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {key, "***"},
        {"key=" + key + "&x=1", "***"},
        {"short", "***"},
        // A short secret hides only itself: it may well be an ordinary word elsewhere.
        {"shortcut", "shortcut"},
        {"", ""},
        {"0123456789abcdefghi", "0123456789abcdefghi"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(secrets.Redact(c.text), c.shown);
    }
}
