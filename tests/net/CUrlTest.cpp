/*
 * Tests CUrl, which splits a URL into scheme, host, port, path and query, removes "." and ".."
 * steps from the path, and checks the scheme and port for plain HTTP. Also tests UrlEncode's
 * percent escaping.
 */
#include <gtest/gtest.h>

#include <string>

#include "classes/common/net/CUrl.h"
#include "classes/common/net/UrlEncode.h"

namespace vordane {
namespace {

TEST(CUrlTest, TakesAUrlApart)
{
    // A port of 0 means no port was given. "80x" keeps only its leading digits, giving 80, and a
    // doubled "/" in the path is kept.
    const struct {
        const char* url;
        const char* scheme;
        const char* host;
        int32_t port;
        const char* path;
        const char* query;
    } cases[] = {
        {"http://example.com/a/b?x=1&y=2", "http://", "example.com", 0, "/a/b", "?x=1&y=2"},
        {"http://127.0.0.1:8080/", "http://", "127.0.0.1", 8080, "/", ""},
        {"example.com/x", "", "example.com", 0, "/x", ""},
        {"http://h:80x/p", "http://", "h", 80, "/p", ""},
        {"http://h/a/b/../c/./d/", "http://", "h", 0, "/a/c/d/", ""},
        {"http://h/a/./b/..", "http://", "h", 0, "/a", ""},
        {"http://h/a//b", "http://", "h", 0, "/a//b", ""},
        // The query is not normalised, and its "/" do not end the host.
        {"http://h/a?b/../c", "http://", "h", 0, "/a", "?b/../c"},
        // Without a "/" after the host nothing is taken apart.
        {"http://example.com", "", "", 0, "http://example.com", ""},
        {"http://example.com?q=1", "", "", 0, "http://example.com?q=1", ""},
    };
    // For every case, path and query joined must equal GetPathAndQuery.
    for (const auto& c : cases) {
        const CUrl url(c.url);
        EXPECT_EQ(url.GetScheme(), c.scheme) << c.url;
        EXPECT_EQ(url.GetHost(), c.host) << c.url;
        EXPECT_EQ(url.GetPort(), c.port) << c.url;
        EXPECT_EQ(url.GetPath(), c.path) << c.url;
        EXPECT_EQ(url.GetQuery(false), c.query) << c.url;
        EXPECT_EQ(url.GetPathAndQuery(), std::string(c.path) + c.query) << c.url;
    }
    // Passing true drops the leading "?".
    EXPECT_EQ(CUrl("http://h/p?a=1").GetQuery(true), "a=1");
    EXPECT_EQ(CUrl("http://h/p").GetQuery(true), "");
    // The path is a "/"-separated file name.
    EXPECT_EQ(CUrl("http://h/dir/file.txt?x").GetFileName(), "file.txt");
}

// TryGetHttpPort answers true when it refuses the port. Without a port it gives 80 whatever the
// scheme, and "HTTP" in capitals still counts as plain HTTP.
TEST(CUrlTest, SpeaksOnlyPlainHttpToAPortOfTheRange)
{
    const struct {
        const char* url;
        bool plainHttp;
        bool portRefused;
        uint16_t port;
    } cases[] = {
        {"http://h/", true, false, 80},
        {"HTTP://h:8080/", true, false, 8080},
        {"h/x", true, false, 80},
        {"http://h:/x", true, false, 80}, // an empty port text names no port
        {"http://h:65535/", true, false, 65535},
        {"https://h/", false, false, 80},
        {"ftp://h:21/", false, false, 21},
        // Ports outside the range are refused, never wrapped into another one.
        {"http://h:0/", true, true, 0},
        {"http://h:65536/", true, true, 0},
        {"http://h:65616/", true, true, 0},
        {"http://h:-1/", true, true, 0},
        {"http://h:x/", true, true, 0},
    };
    for (const auto& c : cases) {
        const CUrl url(c.url);
        EXPECT_EQ(url.IsPlainHttp(), c.plainHttp) << c.url;
        uint16_t port = 0;
        EXPECT_EQ(url.TryGetHttpPort(port), c.portRefused) << c.url;
        // The port is only compared when it was accepted.
        if (!c.portRefused) {
            EXPECT_EQ(port, c.port) << c.url;
        }
    }
}

// Every byte outside letters, digits and "-._~" becomes "%" and two capital hex digits, NUL
// included.
TEST(UrlEncodeTest, KeepsOnlyUnreservedBytes)
{
    const struct {
        std::string text;
        const char* encoded;
    } cases[] = {
        {"AZaz09-._~", "AZaz09-._~"},
        {"a b", "a%20b"},
        {"a+b=c&d/e?", "a%2Bb%3Dc%26d%2Fe%3F"},
        {"\x82\xa0", "%82%A0"},  // both bytes of a double-byte character
        {std::string("a\0b", 3), "a%00b"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UrlEncode(c.text), c.encoded);
    }
}

} // namespace
} // namespace vordane
