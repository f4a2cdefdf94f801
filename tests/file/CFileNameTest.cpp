/*
 * Checks how CFileName splits a path around a single separator byte into directory, prefix, file
 * name, base name and extension. One table of cases, written with backslashes, runs as is against
 * the default class. It runs again with every backslash turned into '/' against a subclass whose
 * separator is '/', so both separators must split the same way. Further cases check that the other
 * separator is plain text and that splitting works byte by byte.
 */
#include "classes/common/file/CFileName.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using vordane::CFileName;

namespace {

// Derived the way the URL class is, with "/" as its separator.
class CSlashFileName : public CFileName {
public:
    explicit CSlashFileName(const std::string& path)
        : CFileName(path, '/')
    {
    }
};

struct SplitCase {
    std::string path;
    std::string directory;
    std::string prefix;
    std::string fileName;
    std::string baseName;
    std::string extension;
    std::string withoutExtension;
};

// Written with "\"; the "/" variant swaps the separator throughout.
const std::vector<SplitCase> kSplitCases = {
    {"a\\b\\c.tar.gz", "a\\b", "a\\b\\", "c.tar.gz", "c.tar", "gz", "a\\b\\c.tar"},
    {"readme", "", "", "readme", "readme", "", "readme"},
    {"\\x.png", "", "", "x.png", "x", "png", "x"},
    {"dir.d\\file", "dir.d", "dir.d\\", "file", "file", "", "dir.d\\file"},
    {"dir\\file.", "dir", "dir\\", "file.", "file", "", "dir\\file"},
    {"dir\\.hidden", "dir", "dir\\", ".hidden", "", "hidden", "dir\\"},
    {"a\\b\\", "a\\b", "a\\b\\", "", "", "", "a\\b\\"},
    {"a\\\\b.c", "a\\", "a\\\\", "b.c", "b", "c", "a\\\\b"},
    {"", "", "", "", "", "", ""},
};

// Only backslash bytes change, so dots and other text in a case carry over into the '/' variant
// unchanged.
std::string SwapSeparator(std::string text)
{
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

void ExpectSplit(const CFileName& name, const SplitCase& expected)
{
    SCOPED_TRACE("path: " + expected.path);
    EXPECT_EQ(name.GetPath(), expected.path);
    EXPECT_EQ(name.GetDirectory(), expected.directory);
    EXPECT_EQ(name.GetDirectoryPrefix(), expected.prefix);
    EXPECT_EQ(name.GetFileName(), expected.fileName);
    EXPECT_EQ(name.GetBaseName(), expected.baseName);
    EXPECT_EQ(name.GetExtension(), expected.extension);
    EXPECT_EQ(name.GetPathWithoutExtension(), expected.withoutExtension);
}

} // namespace

TEST(CFileName, SplitsAtBackslash)
{
    for (const SplitCase& c : kSplitCases) {
        ExpectSplit(CFileName(c.path), c);
    }
}

TEST(CFileName, DerivedClassSplitsAtItsOwnSeparator)
{
    for (const SplitCase& c : kSplitCases) {
        // Every expected field is swapped along with the path. For example, a\b\c.tar.gz becomes
        // a/b/c.tar.gz, with directory a/b and prefix a/b/.
        SplitCase swapped = {SwapSeparator(c.path), SwapSeparator(c.directory), SwapSeparator(c.prefix),
            SwapSeparator(c.fileName), SwapSeparator(c.baseName), SwapSeparator(c.extension),
            SwapSeparator(c.withoutExtension)};
        ExpectSplit(CSlashFileName(swapped.path), swapped);
    }
}

TEST(CFileName, OtherSeparatorIsAnOrdinaryByte)
{
    // The split falls at the last backslash, so the '/' before it belongs to the directory and 'c'
    // has no extension.
    ExpectSplit(CFileName("http://h/a.b\\c"), {"http://h/a.b\\c", "http://h/a.b", "http://h/a.b\\", "c", "c", "",
                                                 "http://h/a.b\\c"});
    // Here the backslash is ordinary, so dir\x.png is the file name and its extension is png.
    ExpectSplit(CSlashFileName("http://host/dir\\x.png"), {"http://host/dir\\x.png", "http://host", "http://host/",
                                                             "dir\\x.png", "dir\\x", "png", "http://host/dir\\x"});
}

TEST(CFileName, WorksOnSingleBytes)
{
    // The second byte of a double-byte character equal to the separator still splits.
    ExpectSplit(CFileName("\x95\\a.png"), {"\x95\\a.png", "\x95", "\x95\\", "a.png", "a", "png", "\x95\\a"});
}
