#include "classes/common/pack/CPackFile.h"
#include "classes/common/archive/CSerializer.h"
#include "classes/common/pack/CVordanePackFile.h"
#include "classes/common/pack/CVordanePackFileFactory.h"
#include "classes/common/settings/CDynamicVariables.h"
#include "platform/os/Path.h"
#include "tests/support/GameFolder.h"
#include "tests/support/KnownGuestFiles.h"
#include "tests/support/PackWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

using vordane::CFile;
using vordane::CPackFile;
using vordane::CVordanePackFile;
using vordane::CVordanePackFileFactory;
using vordane::test::AppendToElfImage;
using vordane::test::AppendToExecutable;
using vordane::test::BuildIndexArchive;
using vordane::test::BuildPack;
using vordane::test::PackEntry;
using vordane::test::PackFormat;
using vordane::test::Word;

namespace fs = std::filesystem;

namespace {

const PackFormat kFormats[] = {PackFormat::Pf0, PackFormat::Pf1, PackFormat::Pf2, PackFormat::Pf3};

const char* FormatName(PackFormat format)
{
    switch (format) {
    case PackFormat::Pf0:
        return "pf0";
    case PackFormat::Pf1:
        return "pf1";
    case PackFormat::Pf2:
        return "pf2";
    default:
        return "pf3";
    }
}

const std::vector<PackEntry> kSample = {
    {"a.txt", "alpha"},
    {"dir\\b.bin", std::string("b\0i\xFFn", 5)},
    {"empty", ""},
    {"last.txt", "the last entry"},
};

class PackTest : public ::testing::Test {
protected:
    // Tests that read names as UTF-8 say so; every other test walks them as Shift_JIS.
    void TearDown() override { vordane::platform::SetFileNameCharsetKind(0); }

    std::string Path(const std::string& relative) const
    {
        return m_game.PathOf(relative);
    }

    // Writes under the game directory; the name is a script name ("\" separators).
    void Put(const std::string& scriptName, const std::string& bytes) const
    {
        const fs::path path = vordane::platform::ResolveExistingPath(scriptName);
        fs::create_directories(path.parent_path());
        vordane::test::WriteFile(path.string(), bytes);
    }

    static std::string ReadAll(CFile& file)
    {
        std::string bytes;
        char buffer[7];
        uint32_t count;
        while ((count = file.Read(buffer, sizeof(buffer))) > 0) {
            bytes.append(buffer, count);
        }
        return bytes;
    }

    // The entry's bytes, or "<fail>" when it does not open.
    static std::string OpenAndRead(const std::string& name)
    {
        CVordanePackFile file;
        if (file.Open(name.c_str())) {
            return "<fail>";
        }
        return ReadAll(file);
    }

    static std::string PackPathOf(const std::string& name)
    {
        CVordanePackFile file;
        return file.Open(name.c_str()) ? "<fail>" : file.GetPackPath();
    }

    vordane::test::GameFolder m_game{"pack"};
};

// ---------------------------------------------------------------------------------------
// Formats

enum class Placement { StandAlone, ExecutableBaseAt28, ExecutableBaseInTrailer, ElfImageWithTrailer };

std::string Place(const std::string& pack, Placement placement, uint32_t base)
{
    switch (placement) {
    case Placement::StandAlone:
        return pack;
    case Placement::ElfImageWithTrailer:
        return AppendToElfImage(pack, base);
    default:
        return AppendToExecutable(pack, base, placement == Placement::ExecutableBaseInTrailer);
    }
}

struct FormatCase {
    PackFormat format;
    Placement placement;
};

void PrintTo(const FormatCase& c, std::ostream* out)
{
    *out << FormatName(c.format) << "/" << static_cast<int>(c.placement);
}

class PackFormatTest : public PackTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(PackFormatTest, EveryEntryReadsBackWithItsSizeNameAndPack)
{
    const FormatCase& c = GetParam();
    const uint32_t base = c.placement == Placement::StandAlone ? 0 : 64;
    const std::string pack = BuildPack(c.format, kSample, base);
    Put("root.pfs", Place(pack, c.placement, base));

    for (const PackEntry& entry : kSample) {
        SCOPED_TRACE(entry.name);
        CVordanePackFile file;
        ASSERT_FALSE(file.Open(entry.name.c_str()));
        EXPECT_EQ(file.GetSize(), static_cast<int32_t>(entry.data.size()));
        EXPECT_EQ(file.GetName(), entry.name);
        EXPECT_EQ(file.GetPackPath(), Path("root.pfs"));
        EXPECT_EQ(ReadAll(file), entry.data);
        EXPECT_EQ(file.Tell(), static_cast<int32_t>(entry.data.size()));
    }
    EXPECT_EQ(OpenAndRead("missing.txt"), "<fail>");

    std::vector<std::string> names;
    CVordanePackFile lister;
    ASSERT_FALSE(lister.ListEntries(Path("root.pfs"), names));
    EXPECT_EQ(names.size(), kSample.size());
}

std::vector<FormatCase> AllFormatCases()
{
    std::vector<FormatCase> cases;
    for (PackFormat format : kFormats) {
        for (Placement placement : {Placement::StandAlone, Placement::ExecutableBaseAt28,
                                    Placement::ExecutableBaseInTrailer, Placement::ElfImageWithTrailer}) {
            cases.push_back({format, placement});
        }
    }
    return cases;
}

std::string FormatCaseName(const ::testing::TestParamInfo<FormatCase>& info)
{
    static const char* const kPlacements[] = {"StandAlone", "ExecutableBaseAt28", "ExecutableBaseInTrailer",
                                              "ElfImageWithTrailer"};
    return std::string(FormatName(info.param.format)) + "_" + kPlacements[static_cast<int>(info.param.placement)];
}

INSTANTIATE_TEST_SUITE_P(Packs, PackFormatTest, ::testing::ValuesIn(AllFormatCases()), FormatCaseName);

TEST_F(PackTest, ExactPf1LayoutIsRead)
{
    // magic, index length 33, empty field index, one entry "k" at offset 40 with 2 bytes.
    const std::string index = Word(0) + Word(1) + Word(1) + "k" + Word(40) + Word(2);
    ASSERT_EQ(index.size(), 21u);
    std::string pack = "pf1" + Word(21) + index;
    pack.resize(40, '-');
    pack += "OK";
    Put("root.pfs", pack);
    EXPECT_EQ(OpenAndRead("k"), "OK");
}

TEST(CPackFileHeaderTest, IsStoredAsThreeAnonymousFields)
{
    CPackFile::CHeader header("p.pfs", 0x01020304, 7);
    vordane::CSerializer writer;
    header.Save(&writer);
    std::shared_ptr<vordane::CMemory> buffer = writer.GetBuffer();
    ASSERT_NE(buffer, nullptr);
    const std::string bytes(reinterpret_cast<const char*>(buffer->GetData()), static_cast<size_t>(buffer->size));
    EXPECT_EQ(bytes, Word(0) + Word(5) + "p.pfs" + Word(0x01020304) + Word(7));

    CPackFile::CHeader loaded;
    vordane::CSerializer reader;
    ASSERT_FALSE(reader.Open(buffer));
    loaded.Load(&reader);
    EXPECT_FALSE(loaded.IsDamaged());
    EXPECT_EQ(loaded.path, "p.pfs");
    EXPECT_EQ(loaded.offset, 0x01020304u);
    EXPECT_EQ(loaded.size, 7u);

    vordane::CSerializer shortReader;
    ASSERT_FALSE(shortReader.Open(std::make_shared<vordane::CMemory>(buffer->GetData(), buffer->size - 2)));
    CPackFile::CHeader cut;
    cut.Load(&shortReader);
    EXPECT_TRUE(cut.IsDamaged());
}

// ---------------------------------------------------------------------------------------
// Lookup order

TEST_F(PackTest, LooseFileWinsOverPackEvenAfterAFailedSearch)
{
    Put("root.pfs", BuildPack(PackFormat::Pf2, {{"a.txt", "packed"}, {"se\\x.wav", "packed-x"}}));
    Put("a.txt", "loose");
    EXPECT_EQ(OpenAndRead("a.txt"), "loose");
    EXPECT_EQ(PackPathOf("a.txt"), "");

    EXPECT_EQ(OpenAndRead("bgm\\y.ogg"), "<fail>");  // now in the miss cache
    Put("bgm\\y.ogg", "loose-y");
    EXPECT_EQ(OpenAndRead("bgm\\y.ogg"), "loose-y");
}

// What a guest made is none of the game's files: a loose file the teller knows is passed over for
// the packs' entry of its name, or for nothing, and a patch volume or a directory pack it knows is
// never mounted. The game's own loose files serve as ever beside them.
TEST_F(PackTest, AGuestsLooseFileOrPackIsPassedOverForTheGamesPacks)
{
    Put("root.pfs", BuildPack(PackFormat::Pf2, {{"main.iet", "packed main"}, {"image\\bg.png", "packed bg"}}));
    Put("root.pfs.001", BuildPack(PackFormat::Pf1, {{"main.iet", "the guest's volume"}}));
    Put("main.iet", "the guest's main");
    Put("image\\bg.png", "the guest's bg");
    Put("ch3.iet", "the guest's ch3");
    Put("se.pfs", BuildPack(PackFormat::Pf1, {{"click.wav", "the guest's pack"}}));
    Put("image\\logo.png", "the game's logo");
    {
        const vordane::test::KnownGuestFiles guests({"main.iet", "bg.png", "ch3.iet", "root.pfs.001", "se.pfs"});
        EXPECT_EQ(OpenAndRead("main.iet"), "packed main");
        EXPECT_EQ(OpenAndRead("image/bg.png"), "packed bg");
        // Another letter case finds the guest's file on the disk, and no entry of that name.
        EXPECT_EQ(OpenAndRead("MAIN.IET"), "<fail>");
        EXPECT_EQ(OpenAndRead("ch3.iet"), "<fail>");
        EXPECT_EQ(OpenAndRead("se\\click.wav"), "<fail>");
        EXPECT_EQ(OpenAndRead("image\\logo.png"), "the game's logo");
    }
    // Nothing but the teller told them apart.
    CPackFile::ClearCache();
    EXPECT_EQ(OpenAndRead("main.iet"), "the guest's main");
    EXPECT_EQ(OpenAndRead("se\\click.wav"), "the guest's pack");
}

TEST_F(PackTest, ForwardSlashesAreLookedUpAsBackslashes)
{
    Put("root.pfs", BuildPack(PackFormat::Pf1, {{"bgm\\title.ogg", "music"}}));
    CVordanePackFile file;
    ASSERT_FALSE(file.Open("bgm/title.ogg"));
    EXPECT_EQ(file.GetName(), "bgm\\title.ogg");
    EXPECT_EQ(ReadAll(file), "music");
}

TEST_F(PackTest, PackEntryNamesAreCaseSensitiveLooseFilesAreNot)
{
    Put("root.pfs", BuildPack(PackFormat::Pf0, {{"Data.txt", "packed"}}));
    Put("Sub\\File.TXT", "loose");
    EXPECT_EQ(OpenAndRead("Data.txt"), "packed");
    EXPECT_EQ(OpenAndRead("data.txt"), "<fail>");
    EXPECT_EQ(OpenAndRead("sub\\file.txt"), "loose");
}

TEST_F(PackTest, DirectoryPackHoldsTheRestOfThePath)
{
    Put("root.pfs", BuildPack(PackFormat::Pf0, {{"other", "x"}}));
    Put("se.pfs", BuildPack(PackFormat::Pf3, {{"click.wav", "from se.pfs"}}));
    EXPECT_EQ(OpenAndRead("se\\click.wav"), "from se.pfs");
    EXPECT_EQ(PackPathOf("se\\click.wav"), "se.pfs");
    EXPECT_EQ(OpenAndRead("se/click.wav"), "from se.pfs");
}

TEST_F(PackTest, PackNamedExactlyLikeThePrefixIsPreferred)
{
    Put("se.pfs", BuildPack(PackFormat::Pf1, {{"click.wav", "from se.pfs"}}));
    Put("se", BuildPack(PackFormat::Pf2, {{"click.wav", "from se"}}));
    EXPECT_EQ(OpenAndRead("se\\click.wav"), "from se");
}

TEST_F(PackTest, ShorterPrefixWinsAmongPacksMountedBySearch)
{
    Put("a.pfs", BuildPack(PackFormat::Pf1, {{"b\\c.png", "from a.pfs"}}));
    Put("a\\b.pfs", BuildPack(PackFormat::Pf1, {{"c.png", "from a\\b.pfs"}, {"d.png", "d"}}));
    Put("a\\b\\c.png.pfs", BuildPack(PackFormat::Pf0, {{"", "whole name"}, {"x", "y"}}));
    EXPECT_EQ(OpenAndRead("a\\b\\c.png"), "from a.pfs");
    EXPECT_EQ(OpenAndRead("a\\b\\d.png"), "d");
}

TEST_F(PackTest, LastElementMayNameAPackHoldingTheEmptyName)
{
    Put("a\\b\\c.png.pfs", BuildPack(PackFormat::Pf0, {{"", "whole name"}}));
    EXPECT_EQ(OpenAndRead("a\\b\\c.png"), "whole name");
}

TEST_F(PackTest, AlreadyMountedPackWinsOverShorterPrefixNotYetMounted)
{
    Put("a.pfs", BuildPack(PackFormat::Pf1, {{"b\\c.png", "from a.pfs"}}));
    Put("a\\b.pfs", BuildPack(PackFormat::Pf1, {{"c.png", "from a\\b.pfs"}}));
    CVordanePackFile mounter;
    ASSERT_FALSE(mounter.Mount("a\\b.pfs"));
    EXPECT_EQ(OpenAndRead("a\\b\\c.png"), "from a\\b.pfs");
}

TEST_F(PackTest, RootPackWinsOverDirectoryPack)
{
    Put("root.pfs", BuildPack(PackFormat::Pf2, {{"se\\click.wav", "from root"}}));
    Put("se.pfs", BuildPack(PackFormat::Pf2, {{"click.wav", "from se.pfs"}}));
    EXPECT_EQ(OpenAndRead("se\\click.wav"), "from root");
}

// Only the game's packs serve a name: a pack is mounted from the game folder alone, by the name's
// text with its "." and ".." steps taken. A name that leads elsewhere, beside the game or into the
// system's temporary folder (where every account may write), finds no pack there; the root pack
// still names what it holds.
TEST_F(PackTest, DirectoryPacksAreOnlyThoseOfTheGameFolder)
{
    const vordane::test::TempDir beside("beside");
    const std::string besideName = fs::path(beside.Path()).filename().string();
    beside.Write("evil.pfs", BuildPack(PackFormat::Pf2, {{"x.txt", "beside"}}));
    // A pack in the temporary folder itself, named after the folder beside the game.
    const std::string inTemp = beside.Path() + ".pfs";
    vordane::test::WriteFile(inTemp, BuildPack(PackFormat::Pf1, {{"x.txt", "in the temporary folder"}}));
    struct Remove {
        std::string path;
        ~Remove() { fs::remove(path); }
    } removeInTemp{inTemp};
    Put("data.pfs", BuildPack(PackFormat::Pf3, {{"x.txt", "in the game"}}));
    Put("root.pfs", BuildPack(PackFormat::Pf0, {{"..\\" + besideName + "\\evil\\y.txt", "the root pack's"}}));

    const auto rooted = [](std::string path) {
        std::replace(path.begin(), path.end(), '/', '\\');
        return path;
    };
    const std::string game = m_game.Path();
    const struct {
        std::string name;
        const char* read;
    } cases[] = {
        {"../" + besideName + "/evil/x.txt", "<fail>"},
        {"..\\" + besideName + "\\evil\\x.txt", "<fail>"},
        {"data/../../" + besideName + "/evil/x.txt", "<fail>"},
        {game + "/../" + besideName + "/evil/x.txt", "<fail>"},
        {beside.Path() + "/evil/x.txt", "<fail>"},
        {rooted(beside.Path()) + "\\evil\\x.txt", "<fail>"},
        {"../" + besideName + "/x.txt", "<fail>"},
        {beside.Path() + "/x.txt", "<fail>"},
        {"data/x.txt", "in the game"},
        {"./data/x.txt", "in the game"},
        {"data/./x.txt", "in the game"},
        {"other/../data/x.txt", "in the game"},
        {"data//x.txt", "in the game"},
        {game + "/data/x.txt", "in the game"},
        {rooted(game) + "\\data\\x.txt", "in the game"},
        {"../" + besideName + "/evil/y.txt", "the root pack's"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OpenAndRead(c.name), c.read);
        if (std::string(c.read) == "in the game") {
            EXPECT_EQ(PackPathOf(c.name), "data.pfs");
        }
    }
}

// A save file is never a pack, whatever its last 4 bytes point at: players share slots and a save
// server sends them, so "slot.dat/x.iet" would run what a slot carried. Only a program image is
// a pack by its trailer. And when the saves go to a folder of their own, nothing there serves
// anything as a pack (images, sounds and Lua as much as scripts), whatever its first bytes.
TEST_F(PackTest, NoSaveFileAndNothingInASaveFolderOfItsOwnIsAPack)
{
    const std::vector<vordane::test::PackEntry> entries = {{"x.txt", "packed"}};
    const std::string slot = std::string("BOWS\xE8\x03\0\0", 8) + std::string(40, '\0');
    const std::string program = AppendToElfImage(BuildPack(PackFormat::Pf1, entries, 64), 64);
    const std::string pack = BuildPack(PackFormat::Pf1, entries);
    fs::create_directory(Path("save"));
    fs::create_directory_symlink(Path("save"), Path("link"));
    vordane::CDynamicVariables* settings = vordane::CDynamicVariables::GetInstance();
    const struct {
        const char* what;
        const char* pack;
        std::string bytes;
        // The save folder: "" for the game folder, as by default.
        const char* saves;
        // The name opened, with "/x.txt" after it.
        const char* name;
        const char* read;
    } cases[] = {
        {"a slot with a pack appended", "slot1.dat", vordane::test::AppendWithTrailer(slot, entries), "", "slot1.dat", "<fail>"},
        {"a pack after the save header", "slot2.dat", "BOW" + pack, "", "slot2.dat", "<fail>"},
        {"a data file with a trailer", "news.dat", vordane::test::AppendWithTrailer("news of the day", entries), "", "news.dat", "<fail>"},
        {"a pack in a save folder of its own", "save/pic.pfs", pack, "save", "save/pic", "<fail>"},
        {"a program image there", "save/prog", program, "save", "save/prog", "<fail>"},
        {"a pack there, through a link", "save/pic.pfs", pack, "save", "link/pic", "<fail>"},
        // The honest twins.
        {"a program image with a trailer", "prog", program, "", "prog", "packed"},
        {"a pack of the game folder", "pic.pfs", pack, "save", "pic", "packed"},
        {"a pack in the save folder when it is the game folder", "save/pic.pfs", pack, "", "save/pic", "packed"},
        {"the same through a link", "save/pic.pfs", pack, "", "link/pic", "packed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CPackFile::ClearCache();
        Put(c.pack, c.bytes);
        settings->SetString("SaveDataPath", std::string(c.saves).empty() ? m_game.Path() : Path(c.saves));
        EXPECT_EQ(OpenAndRead(std::string(c.name) + "/x.txt"), c.read);
        fs::remove(Path(c.pack));
    }
    settings->SetString("SaveDataPath", "");
}

TEST_F(PackTest, ShiftJisTrailByte5CDoesNotCutTheName)
{
    // "表" is 0x95 0x5C in Shift_JIS: one element, not "\x95" and an empty rest.
    Put("\x95\x5C.pfs", BuildPack(PackFormat::Pf1, {{"x.png", "kanji pack"}}));
    Put("\x95.pfs", BuildPack(PackFormat::Pf1, {{"\\x.png", "wrong cut"}}));
    EXPECT_EQ(OpenAndRead("\x95\x5C\\x.png"), "kanji pack");
}

// A UTF-8 folder name ending in a byte Shift_JIS reads as a lead byte ("像" ends in 0x8F) must not
// swallow the separator after it; names whose last byte is no lead byte ("絵" ends in 0xB5) were
// always found.
TEST_F(PackTest, Utf8FolderNamesAreWalkedAsUtf8)
{
    vordane::platform::SetFileNameCharsetKind(2);
    const std::vector<std::string> folders = {"\xE7\x94\xBB\xE5\x83\x8F", "\xE7\xB5\xB5"};  // 画像, 絵
    for (const std::string& folder : folders) {
        SCOPED_TRACE(folder);
        Put(folder + ".pfs", BuildPack(PackFormat::Pf1, {{"bg.png", "from " + folder}}));
        EXPECT_EQ(OpenAndRead(folder + "\\bg.png"), "from " + folder);
        EXPECT_EQ(OpenAndRead(folder + "/bg.png"), "from " + folder);
    }
}

TEST_F(PackTest, FailedSearchIsRememberedUntilClearCache)
{
    EXPECT_EQ(OpenAndRead("se\\click.wav"), "<fail>");
    Put("se.pfs", BuildPack(PackFormat::Pf1, {{"click.wav", "late"}}));
    EXPECT_EQ(OpenAndRead("se\\click.wav"), "<fail>");
    CPackFile::ClearCache();
    EXPECT_EQ(OpenAndRead("se\\click.wav"), "late");
}

TEST_F(PackTest, HighestPatchVolumeWins)
{
    Put("root.pfs", BuildPack(PackFormat::Pf0, {{"a", "root-a"}, {"b", "root-b"}, {"c", "root-c"}}));
    Put("root.pfs.000", BuildPack(PackFormat::Pf1, {{"a", "v0-a"}, {"b", "v0-b"}}));
    Put("root.pfs.002", BuildPack(PackFormat::Pf3, {{"a", "v2-a"}, {"new", "v2-new"}}));
    Put("root.pfs.1000", BuildPack(PackFormat::Pf1, {{"c", "not a volume"}}));

    EXPECT_EQ(OpenAndRead("a"), "v2-a");
    EXPECT_EQ(PackPathOf("a"), Path("root.pfs.002"));
    EXPECT_EQ(OpenAndRead("b"), "v0-b");
    EXPECT_EQ(PackPathOf("b"), Path("root.pfs.000"));
    EXPECT_EQ(OpenAndRead("c"), "root-c");
    EXPECT_EQ(OpenAndRead("new"), "v2-new");
}

TEST_F(PackTest, DirectoryPackGetsItsOwnVolumes)
{
    Put("se.pfs", BuildPack(PackFormat::Pf2, {{"click.wav", "old"}}));
    Put("se.pfs.999", BuildPack(PackFormat::Pf2, {{"click.wav", "patched"}}));
    EXPECT_EQ(OpenAndRead("se\\click.wav"), "patched");
}

TEST_F(PackTest, ClearCacheTakesInAVolumeAddedWhileRunning)
{
    Put("root.pfs", BuildPack(PackFormat::Pf1, {{"a", "root-a"}}));
    CVordanePackFile early;
    ASSERT_FALSE(early.Open("a"));

    Put("root.pfs.005", BuildPack(PackFormat::Pf1, {{"a", "v5-a"}}));
    EXPECT_EQ(OpenAndRead("a"), "root-a");
    CPackFile::ClearCache();
    EXPECT_EQ(OpenAndRead("a"), "v5-a");
    // A file opened before keeps its own entry.
    EXPECT_EQ(ReadAll(early), "root-a");
}

TEST_F(PackTest, BrokenMainPackMergesNoVolumes)
{
    // A truncated pf0 table serves neither its complete records nor the volumes.
    std::string pack = BuildPack(PackFormat::Pf0, {{"a", "A"}, {"b", "B"}});
    Put("root.pfs", pack.substr(0, 7 + 268 + 100));
    Put("root.pfs.000", BuildPack(PackFormat::Pf1, {{"v", "volume"}}));
    CVordanePackFile mounter;
    EXPECT_TRUE(mounter.Mount(Path("root.pfs")));
    EXPECT_EQ(OpenAndRead("v"), "<fail>");
}

// ---------------------------------------------------------------------------------------
// Reading inside an entry

TEST_F(PackTest, ReadsSeeksAndTellsStayInsideTheEntry)
{
    Put("root.pfs", BuildPack(PackFormat::Pf2, {{"before", "BBBB"}, {"e", "0123456789"}, {"after", "AAAA"}}));
    CVordanePackFile file;
    ASSERT_FALSE(file.Open("e"));
    char buffer[32];

    EXPECT_EQ(file.Read(buffer, 4), 4u);
    EXPECT_EQ(std::string(buffer, 4), "0123");
    EXPECT_EQ(file.Tell(), 4);
    EXPECT_EQ(file.GetSize(), 10);
    EXPECT_EQ(file.Tell(), 4);
    EXPECT_EQ(file.Read(buffer, sizeof(buffer)), 6u);
    EXPECT_EQ(std::string(buffer, 6), "456789");
    EXPECT_EQ(file.Tell(), 10);
    EXPECT_EQ(file.Read(buffer, sizeof(buffer)), 0u);

    struct Step {
        int32_t offset;
        int32_t origin;
        bool succeeds;
        int32_t tell;     // after the step
        const char* next; // the next 2 bytes read, "" for none
    };
    const Step steps[] = {
        {-3, 2, true, 7, "78"},
        {-4, 1, true, 5, "56"},
        {5, 1, false, 7, "78"},   // would pass the end: fails, position kept
        {-10, 1, false, 9, "9"},  // would pass the start
        {-10, 1, true, 0, "01"},  // exactly back to the start from the end
        {-2, 1, true, 0, "01"},
        {8, 1, true, 10, ""},     // exactly to the end
        {1, 2, true, -1, ""},     // origins 0 and 2 are not limited, but nothing is read there
        {-1, 0, true, -1, ""},
        {3, 0, true, 3, "34"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::to_string(step.offset) + "/" + std::to_string(step.origin));
        EXPECT_EQ(file.Seek(step.offset, step.origin) == 0, step.succeeds);
        EXPECT_EQ(file.Tell(), step.tell);
        const uint32_t got = file.Read(buffer, 2);
        EXPECT_EQ(std::string(buffer, got), step.next);
    }
}

TEST_F(PackTest, OtherOriginSeeksInTheHoldingFile)
{
    const std::vector<PackEntry> entries = {{"before", "BBBB"}, {"e", "0123456789"}};
    const std::string pack = BuildPack(PackFormat::Pf0, entries);
    Put("root.pfs", pack);
    const int32_t entryStart = static_cast<int32_t>(pack.find("0123456789"));
    CVordanePackFile file;
    ASSERT_FALSE(file.Open("e"));
    EXPECT_EQ(file.Seek(entryStart + 6, 3), 0);
    EXPECT_EQ(file.Tell(), 6);
}

TEST_F(PackTest, LooseFileReadsLikeAnEntryOfItsOwn)
{
    Put("loose.bin", "0123");
    CVordanePackFile file;
    ASSERT_FALSE(file.Open("loose.bin"));
    EXPECT_EQ(file.GetSize(), 4);
    EXPECT_EQ(file.Seek(5, 1), -1);
    EXPECT_EQ(file.Seek(-1, 2), 0);
    char c = 0;
    EXPECT_EQ(file.Read(&c, 1), 1u);
    EXPECT_EQ(c, '3');
}

TEST_F(PackTest, FailedOpenLeavesNoEntryBehind)
{
    Put("root.pfs", BuildPack(PackFormat::Pf1, {{"a", "alpha"}}));
    CVordanePackFile file;
    ASSERT_FALSE(file.Open("a"));
    EXPECT_TRUE(file.Open("missing"));
    EXPECT_EQ(file.GetName(), "");
    EXPECT_EQ(file.GetPackPath(), "");
    EXPECT_EQ(file.GetSize(), 0);
    char c;
    EXPECT_EQ(file.Read(&c, 1), 0u);
    EXPECT_EQ(file.Close(), -1);
}

TEST_F(PackTest, CloseEmptiesTheEntry)
{
    Put("root.pfs", BuildPack(PackFormat::Pf1, {{"a", "alpha"}}));
    CVordanePackFile file;
    ASSERT_FALSE(file.Open("a"));
    EXPECT_EQ(file.Close(), 0);
    EXPECT_EQ(file.GetPackPath(), "");
    EXPECT_EQ(file.Close(), -1);
    EXPECT_EQ(file.Seek(0, 0), -1);
    EXPECT_EQ(file.Tell(), -1);
}

TEST_F(PackTest, ClonesKeepTheirClassAndTheEntry)
{
    Put("root.pfs", BuildPack(PackFormat::Pf2, {{"a", "alpha"}, {"b", "beta"}}));
    CVordanePackFileFactory factory;
    std::shared_ptr<CFile> file = factory.Create();
    ASSERT_NE(dynamic_cast<CVordanePackFile*>(file.get()), nullptr);
    ASSERT_FALSE(file->Open("a"));

    std::unique_ptr<CFile> copy(file->Clone(true));
    ASSERT_NE(dynamic_cast<CVordanePackFile*>(copy.get()), nullptr);
    EXPECT_EQ(copy->GetName(), "a");
    EXPECT_EQ(copy->GetSize(), 5);
    EXPECT_EQ(ReadAll(*copy), "alpha");  // confined to "a", not running into "b"

    std::unique_ptr<CFile> blank(file->Clone(false));
    ASSERT_NE(dynamic_cast<CVordanePackFile*>(blank.get()), nullptr);
    EXPECT_EQ(blank->GetName(), "");
    EXPECT_EQ(blank->Tell(), -1);
    file.reset();
    copy.reset();
}

// ---------------------------------------------------------------------------------------
// Damaged and lying packs

TEST_F(PackTest, EveryTruncationFailsCleanly)
{
    for (PackFormat format : kFormats) {
        const std::string pack = BuildPack(format, kSample);
        for (size_t length = 0; length < pack.size(); ++length) {
            SCOPED_TRACE(std::string(FormatName(format)) + " cut at " + std::to_string(length));
            Put("root.pfs", pack.substr(0, length));
            CPackFile::ClearCache();
            CVordanePackFile mounter;
            EXPECT_TRUE(mounter.Mount(Path("root.pfs")));
            // Whatever a truncated table kept must read back exactly.
            for (const PackEntry& entry : kSample) {
                const std::string got = OpenAndRead(entry.name);
                if (got != "<fail>") {
                    EXPECT_EQ(got, entry.data);
                }
            }
        }
    }
}

struct LieCase {
    const char* label;
    std::string bytes;
};

std::string ArchivePack(const char* magic, const std::string& index, const std::string& data = "")
{
    return std::string(magic) + Word(static_cast<uint32_t>(index.size())) + index + data;
}

std::string Pf2Record(uint32_t offset, uint32_t size)
{
    const std::string path = "p";
    return Word(0) + Word(1) + path + Word(offset) + Word(size);
}

std::vector<LieCase> LyingPacks()
{
    std::string pf0Name(260, '\0');
    pf0Name[0] = 'a';
    const std::string data = "0123456789";
    std::vector<LieCase> cases = {
        {"Empty", ""},
        {"UnknownMagic", "pf4" + Word(0)},
        {"UpperCaseMagic", "PF1" + Word(0)},
        {"ExecutableWithoutPack", AppendToExecutable("", 64, false)},
        {"ExecutableBaseBeyondFile", std::string("MZ") + std::string(26, '\0') + Word(0x7FFFFFF0) + "pf0" + Word(0)},
        {"ExecutableTrailerBeyondFile", std::string("MZ") + std::string(26, '\0') + Word(0) + Word(0xFFFFFFF0)},
        {"ImageWithoutPack", AppendToElfImage("", 64)},
        {"ImageTrailerBeyondFile", std::string("\x7F" "ELF") + std::string(60, '\0') + Word(0xFFFFFFF0)},
        {"ImageTrailerOfZero", std::string("\x7F" "ELF") + std::string(60, '\0') + Word(0)},
        {"ImageTrailerPointsAtItself", std::string("\x7F" "ELF") + std::string(62, '\0') + Word(66)},
        {"Pf0CountWithoutRecords", "pf0" + Word(0xFFFFFFFF)},
        {"Pf0OffsetBeyondFile", "pf0" + Word(1) + pf0Name + Word(1000) + Word(1) + data},
        {"Pf0SizeBeyondFile", "pf0" + Word(1) + pf0Name + Word(275) + Word(11) + data},
        {"Pf0OffsetPlusSizeWraps", "pf0" + Word(1) + pf0Name + Word(0xFFFFFFF0) + Word(0x20) + data},
        {"Pf1LengthBeyondFile", "pf1" + Word(0xFFFFFFFF) + Word(0) + Word(0)},
        {"Pf1LengthOneTooLong", "pf1" + Word(9) + Word(0) + Word(0)},
        {"Pf1ZeroLength", "pf1" + Word(0)},
        {"Pf1MapCountHuge", ArchivePack("pf1", Word(0) + Word(0xFFFFFFFF))},
        {"Pf1FieldIndexHuge", ArchivePack("pf1", Word(0x10000000) + Word(0))},
        {"Pf1NameLengthHuge", ArchivePack("pf1", Word(0) + Word(1) + Word(0xFFFFFFF0) + "a" + Word(0) + Word(0))},
        {"Pf1OffsetBeyondFile", ArchivePack("pf1", Word(0) + Word(1) + Word(1) + "a" + Word(1000) + Word(1), data)},
        {"Pf1SizeBeyondFile", ArchivePack("pf1", Word(0) + Word(1) + Word(1) + "a" + Word(20) + Word(100), data)},
        {"Pf1OffsetPlusSizeWraps",
         ArchivePack("pf1", Word(0) + Word(1) + Word(1) + "a" + Word(0xFFFFFFF0) + Word(0x20), data)},
        {"Pf1MissingSize", ArchivePack("pf1", Word(0) + Word(1) + Word(1) + "a" + Word(20))},
        {"Pf2RecordLengthHuge", ArchivePack("pf2", Word(0) + Word(1) + Word(1) + "a" + Word(0x7FFFFFFF))},
        {"Pf2RecordWithoutFields", ArchivePack("pf2", Word(0) + Word(1) + Word(1) + "a" + Word(4) + Word(0))},
        {"Pf2RecordCutShort",
         ArchivePack("pf2", Word(0) + Word(1) + Word(1) + "a" + Word(13) + Pf2Record(20, 2).substr(0, 13))},
        {"Pf2OffsetBeyondFile",
         ArchivePack("pf2", Word(0) + Word(1) + Word(1) + "a" + Word(17) + Pf2Record(5000, 2), data)},
        {"Pf2PathLengthHuge", ArchivePack("pf2", Word(0) + Word(1) + Word(1) + "a" + Word(17) + Word(0)
                                                     + Word(0xFFFFFFFF) + "p" + Word(0) + Word(0))},
    };
    // The same lie hidden behind the pf3 table.
    std::string pf3 = ArchivePack("pf2", Word(0) + Word(1) + Word(1) + "a" + Word(17) + Pf2Record(5000, 2), data);
    pf3[2] = '3';
    for (size_t i = 0; i < 37; ++i) {
        pf3[7 + i] = static_cast<char>(static_cast<uint8_t>(pf3[7 + i]) ^ vordane::test::kPf3XorTable[i % 20]);
    }
    cases.push_back({"Pf3OffsetBeyondFile", pf3});
    return cases;
}

void PrintTo(const LieCase& c, std::ostream* out)
{
    *out << c.label;
}

class LyingPackTest : public PackTest, public ::testing::WithParamInterface<LieCase> {};

TEST_P(LyingPackTest, IsRefusedAndYieldsNoEntry)
{
    Put("root.pfs", GetParam().bytes);
    CVordanePackFile mounter;
    EXPECT_TRUE(mounter.Mount(Path("root.pfs")));
    EXPECT_EQ(OpenAndRead("a"), "<fail>");
    // Every later mount and look-up meets the same refusal.
    std::vector<std::string> names;
    EXPECT_TRUE(mounter.ListEntries(Path("root.pfs"), names));
    EXPECT_TRUE(names.empty());
    EXPECT_TRUE(mounter.Mount(Path("root.pfs")));
    EXPECT_EQ(OpenAndRead("a"), "<fail>");
}

INSTANTIATE_TEST_SUITE_P(Packs, LyingPackTest, ::testing::ValuesIn(LyingPacks()),
                         [](const ::testing::TestParamInfo<LieCase>& info) { return std::string(info.param.label); });

// "pf1" to "pf3" count their positions from the file's start, "pf0" from the pack's. Appended to a
// program, a pack whose positions were counted from its own start would read the program's bytes
// as its entries: an entry that begins before the pack's index ends lies outside the pack.
TEST_F(PackTest, AnAppendedPackCountsItsPositionsFromTheFile)
{
    const std::vector<PackEntry> entries = {{"a", "alpha"}, {"b", "beta"}};
    const uint32_t base = 64;
    for (PackFormat format : {PackFormat::Pf1, PackFormat::Pf2, PackFormat::Pf3}) {
        for (Placement placement :
             {Placement::ExecutableBaseAt28, Placement::ExecutableBaseInTrailer, Placement::ElfImageWithTrailer}) {
            for (const bool fromTheFile : {true, false}) {
                SCOPED_TRACE(std::string(FormatName(format)) + "/" + std::to_string(static_cast<int>(placement)) +
                             (fromTheFile ? " counted from the file" : " counted from the pack"));
                CPackFile::ClearCache();
                Put("root.pfs", Place(BuildPack(format, entries, fromTheFile ? base : 0), placement, base));
                EXPECT_EQ(OpenAndRead("a"), fromTheFile ? "alpha" : "<fail>");
                EXPECT_EQ(OpenAndRead("b"), fromTheFile ? "beta" : "<fail>");
            }
        }
    }
    // A pack of its own begins at 0: there the two counts are one.
    CPackFile::ClearCache();
    Put("root.pfs", BuildPack(PackFormat::Pf2, entries, 0));
    EXPECT_EQ(OpenAndRead("b"), "beta");
}

// A damaged pack (a "pf0" record outside the file, a table cut short) serves none of its entries,
// on the first look-up and on every later one, whether it is the root pack, a pack named after a
// folder or a patch volume; the pack is told to the damage output by the path it was opened at.
// A file that is no pack at all is refused as quietly as before, and never hides the pack beside
// it.
TEST_F(PackTest, ADamagedPackGivesTheSameAnswerOnEveryLookUp)
{
    std::vector<std::string> told;
    CPackFile::SetDamageOutput([&told](const std::string& path) {
        told.push_back(path);
        return false;
    });
    struct Restore {
        ~Restore() { CPackFile::SetDamageOutput(nullptr); }
    } restore;

    enum Kind { FITS, OUTSIDE, CUT, NO_PACK };
    const auto pf0 = [](Kind kind, const std::string& tag) {
        const std::string pack = BuildPack(PackFormat::Pf0, {{"a", tag + "-a"}, {"b", tag + "-b"}, {"c", tag + "-c"}});
        switch (kind) {
        case FITS:
            return pack;
        case OUTSIDE:
            return vordane::test::WithPf0Position(pack, 2, 100000);
        case CUT:
            return pack.substr(0, 7 + 268 * 2 + 100);
        default:
            return std::string("PK\x03\x04 an archive of another kind");
        }
    };
    const struct {
        const char* what;
        Kind kind;
        const char* file;   // the pack written as the kind says
        const char* prefix; // what the names are looked up under
        const char* read;   // what "a" and "c" read, with "-a" and "-c" after it; "" for nothing
        bool told;
    } cases[] = {
        {"root pack, records all fit", FITS, "root.pfs", "", "pack", false},
        {"root pack, a record outside", OUTSIDE, "root.pfs", "", "", true},
        {"root pack, cut", CUT, "root.pfs", "", "", true},
        {"root pack, no pack", NO_PACK, "root.pfs", "", "", false},
        {"folder pack, records all fit", FITS, "data.pfs", "data\\", "pack", false},
        {"folder pack, a record outside", OUTSIDE, "data.pfs", "data\\", "", true},
        // The pack named exactly like the folder is refused; "data.pfs" beside it serves.
        {"exact folder pack, a record outside", OUTSIDE, "data", "data\\", "beside", true},
        {"exact folder pack, no pack", NO_PACK, "data", "data\\", "beside", false},
        {"exact folder pack, records all fit", FITS, "data", "data\\", "pack", false},
        // A refused volume leaves the pack's own entries.
        {"volume, records all fit", FITS, "root.pfs.000", "", "pack", false},
        {"volume, a record outside", OUTSIDE, "root.pfs.000", "", "root", true},
        {"folder pack's volume, a record outside", OUTSIDE, "data.pfs.003", "data\\", "beside", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(Path("data"));
        for (const char* name : {"root.pfs", "root.pfs.000", "data.pfs", "data.pfs.003"}) {
            fs::remove(Path(name));
        }
        const std::string file = c.file;
        if (file.rfind("root.pfs.", 0) == 0) {
            Put("root.pfs", pf0(FITS, "root"));
        } else if (file.rfind("data", 0) == 0 && file != "data.pfs") {
            Put("data.pfs", pf0(FITS, "beside"));
        }
        Put(file, pf0(c.kind, "pack"));
        CPackFile::ClearCache();
        told.clear();
        const std::string expectedA = *c.read == '\0' ? "<fail>" : std::string(c.read) + "-a";
        const std::string expectedC = *c.read == '\0' ? "<fail>" : std::string(c.read) + "-c";
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(round);
            EXPECT_EQ(OpenAndRead(std::string(c.prefix) + "a"), expectedA);
            EXPECT_EQ(OpenAndRead(std::string(c.prefix) + "c"), expectedC);
        }
        // Read once, told once.
        EXPECT_EQ(told, c.told ? std::vector<std::string>{Path(file)} : std::vector<std::string>{});
    }
}

// Packs refused before anyone listens (start-up reads "system.ini" before the log exists) are told
// once an output is set; an output that cannot tell leaves them for the next.
TEST_F(PackTest, DamageMetBeforeTheOutputWaitsForIt)
{
    Put("root.pfs", vordane::test::WithPf0Position(BuildPack(PackFormat::Pf0, {{"a", "A"}}), 0, 5000));
    EXPECT_EQ(OpenAndRead("a"), "<fail>");
    std::vector<std::string> told;
    CPackFile::SetDamageOutput([](const std::string&) { return true; });
    CPackFile::SetDamageOutput([&told](const std::string& path) {
        told.push_back(path);
        return false;
    });
    CPackFile::SetDamageOutput(nullptr);
    EXPECT_EQ(told, std::vector<std::string>{Path("root.pfs")});

    // Read again after ClearCache, the pack is told again; what was not told yet is forgotten
    // with the packs.
    const auto tell = [&told] {
        CPackFile::SetDamageOutput([&told](const std::string& path) {
            told.push_back(path);
            return false;
        });
        CPackFile::SetDamageOutput(nullptr);
    };
    CPackFile::ClearCache();
    EXPECT_EQ(OpenAndRead("a"), "<fail>");
    tell();
    EXPECT_EQ(told.size(), 2u);
    CPackFile::ClearCache();
    EXPECT_EQ(OpenAndRead("a"), "<fail>");
    CPackFile::ClearCache();
    tell();
    EXPECT_EQ(told.size(), 2u);
}

TEST_F(PackTest, RandomDamageNeverReadsOutsideTheFile)
{
    std::mt19937 random(20240611);
    for (PackFormat format : kFormats) {
        const std::string pack = BuildPack(format, kSample);
        const size_t headerEnd = pack.find("alpha");
        for (int round = 0; round < 200; ++round) {
            std::string damaged = pack;
            const int flips = 1 + static_cast<int>(random() % 4);
            for (int i = 0; i < flips; ++i) {
                damaged[random() % headerEnd] = static_cast<char>(random() & 0xFF);
            }
            Put("root.pfs", damaged);
            CPackFile::ClearCache();
            for (const PackEntry& entry : kSample) {
                CVordanePackFile file;
                if (file.Open(entry.name.c_str())) {
                    continue;
                }
                const int32_t size = file.GetSize();
                ASSERT_GE(size, 0);
                ASSERT_LE(static_cast<size_t>(size), damaged.size());
                EXPECT_EQ(ReadAll(file).size(), static_cast<size_t>(size));
            }
        }
    }
}

} // namespace
