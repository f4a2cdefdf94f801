/*
 * Tests the WAVE reader on files built in memory by MakeWave with a chosen chunk layout, or
 * written into a game folder. Valid files must report their rate, bits and channels and return
 * their data unchanged, whatever the piece size and chunk order. Unsupported formats and damaged
 * headers fail to open; a data chunk that claims more than the file holds is cut to the whole
 * frames present. An "_a" file continues with its "_b" companion in the same read, both directly
 * and through the sound loaders, unless the companion is missing, broken, or of another format.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "classes/common/file/CFile.h"
#include "classes/common/file/CFileFactory.h"
#include "classes/common/sound/CSoundLoaders.h"
#include "classes/common/sound/CVorbisLoader.h"
#include "classes/common/sound/CWave.h"
#include "classes/common/sound/CWaveLoader.h"
#include "tests/image/MemoryFile.h"
#include "tests/sound/SoundTestSupport.h"
#include "tests/sound/SoundWriters.h"

namespace vordane {
namespace {

using soundtest::GameDir;
using soundtest::Pcm16;
using soundtest::ReadAll;
using soundtest::Signal;
using test::CMemoryFile;
using test::MakeWave;
using test::WaveLayout;

TEST(WaveTest, ValidFilesOpenWithTheirFormatAndDeliverTheirDataUnchanged)
{
    // 8-bit WAVE samples are unsigned: 0x80 is the midpoint and 0x00 and 0xFF are the extremes.
    const std::vector<uint8_t> pcm8 = {0x80, 0x00, 0xFF, 0x7F, 0x81};
    const std::vector<uint8_t> pcm16 = Pcm16(Signal(301, 0));
    struct Case {
        const char* what;
        uint32_t rate;
        uint16_t bits, channels;
        const std::vector<uint8_t>& pcm;
        WaveLayout layout;
    };
    WaveLayout listFirst;
    listFirst.chunkBeforeFormat = 7;  // odd: a pad byte follows
    WaveLayout factBetween;
    factBetween.chunkBeforeData = 3;
    WaveLayout format18;
    // 16 bytes of PCM fields plus 2 give an 18-byte "fmt " chunk; 24 give 40 bytes and 1 gives 17.
    format18.extraFormatBytes = 2;
    WaveLayout format40;
    format40.extraFormatBytes = 24;
    WaveLayout format17;
    format17.extraFormatBytes = 1;  // odd "fmt " chunk with its pad byte
    const Case cases[] = {
        {"8-bit mono", 11025, 8, 1, pcm8, WaveLayout()},
        {"16-bit stereo", 44100, 16, 2, pcm16, WaveLayout()},
        {"LIST before fmt", 22050, 16, 1, pcm16, listFirst},
        {"chunk between fmt and data", 22050, 16, 1, pcm16, factBetween},
        {"18-byte fmt", 22050, 16, 1, pcm16, format18},
        {"40-byte fmt", 22050, 16, 1, pcm16, format40},
        {"17-byte fmt", 22050, 16, 1, pcm16, format17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CWave wave;
        ASSERT_FALSE(wave.Open(std::make_shared<CMemoryFile>(MakeWave(c.rate, c.bits, c.channels, c.pcm, c.layout))));
        EXPECT_EQ(wave.GetSamplesPerSec(), c.rate);
        EXPECT_EQ(wave.GetBitsPerSample(), c.bits);
        EXPECT_EQ(wave.GetChannels(), c.channels);
        EXPECT_EQ(wave.GetDataSize(), c.pcm.size());
        EXPECT_EQ(wave.GetContinuationSize(), 0u);
        // A piece of 7 bytes does not divide the data, so the last read is partial; 1000 after the
        // rewind takes it all at once.
        EXPECT_EQ(ReadAll(wave, 7), c.pcm);
        wave.Rewind();
        EXPECT_EQ(ReadAll(wave, 1000), c.pcm);
    }
}

TEST(WaveTest, DamagedAndTruncatedFilesFailCleanly)
{
    const std::vector<uint8_t> pcm = Pcm16(Signal(40, 100));
    struct Case {
        const char* what;
        uint16_t bits, channels;
        WaveLayout layout;
    };
    std::vector<Case> cases;
    // Each case starts from a default layout and changes one thing, so exactly one field is wrong.
    auto add = [&](const char* what, auto change, uint16_t bits = 16, uint16_t channels = 1) {
        WaveLayout layout;
        change(layout);
        cases.push_back({what, bits, channels, layout});
    };
    // Tag 3 is IEEE float and 0xFFFE is WAVE_FORMAT_EXTENSIBLE; only plain PCM is accepted.
    add("float format", [](WaveLayout& l) { l.formatTag = 3; });
    add("extensible format", [](WaveLayout& l) { l.formatTag = 0xFFFE; });
    add("three channels", [](WaveLayout&) {}, 16, 3);
    add("no channels", [](WaveLayout&) {}, 16, 0);
    // The average-bytes field is off by one from rate times block align, and the block align is
    // one too small.
    add("wrong average bytes", [](WaveLayout& l) { l.averageBytesError = 1; });
    add("wrong block align", [](WaveLayout& l) { l.blockAlignError = -1; });
    for (const Case& c : cases) {
        CWave wave;
        EXPECT_TRUE(wave.Open(std::make_shared<CMemoryFile>(MakeWave(8000, c.bits, c.channels, pcm, c.layout))))
            << c.what;
        uint8_t buffer[16];
        // After a refused Open, Read returns 0 here, not -1 as the Vorbis reader does.
        EXPECT_EQ(wave.Read(buffer, sizeof buffer), 0) << c.what;
        wave.Rewind();
    }

    // The default layout is the 44-byte canonical header: "RIFF" at 0, "WAVE" at 8, "fmt " at 12
    // with its size at 16, and "data" at 36 with its size at 40.
    const std::vector<uint8_t> good = MakeWave(8000, 16, 1, pcm);
    struct Patch {
        const char* what;
        size_t offset;
        std::vector<uint8_t> bytes;
    };
    const Patch patches[] = {
        {"not RIFF", 0, {'R', 'I', 'F', 'X'}},
        {"not WAVE", 8, {'W', 'A', 'V', 'X'}},
        {"fmt chunk too small for its fields", 16, {10, 0, 0, 0}},
        {"fmt chunk past the end", 16, {0xF0, 0xFF, 0xFF, 0x7F}},
        {"no fmt chunk", 12, {'f', 'm', 't', 'x'}},
        {"no data chunk", 36, {'d', 'a', 't', 'x'}},
    };
    for (const Patch& patch : patches) {
        std::vector<uint8_t> bytes = good;
        std::copy(patch.bytes.begin(), patch.bytes.end(), bytes.begin() + patch.offset);
        CWave wave;
        EXPECT_TRUE(wave.Open(std::make_shared<CMemoryFile>(bytes))) << patch.what;
    }

    // Only the data chunk may run past the end: any other chunk that does refuses the file, even
    // with a data chunk after it.
    WaveLayout listBeforeData;
    // A 4-byte chunk: between fmt and data its size field is at 12 + 24 + 4 = 40, and before fmt
    // it is at 16.
    listBeforeData.chunkBeforeData = 4;
    WaveLayout listBeforeFormat;
    listBeforeFormat.chunkBeforeFormat = 4;
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        size_t sizeOffset;
    } overlong[] = {
        {"LIST between fmt and data", MakeWave(8000, 16, 1, pcm, listBeforeData), 40},
        {"LIST before fmt", MakeWave(8000, 16, 1, pcm, listBeforeFormat), 16},
    };
    for (const auto& c : overlong) {
        SCOPED_TRACE(c.what);
        CWave honest;
        EXPECT_FALSE(honest.Open(std::make_shared<CMemoryFile>(c.bytes)));
        std::vector<uint8_t> bytes = c.bytes;
        // Checks that the offset really holds this chunk's size before patching it.
        ASSERT_EQ(bytes[c.sizeOffset], 4);
        // 0xF0 makes the chunk claim 240 bytes, far beyond the end of the file.
        bytes[c.sizeOffset] = 0xF0;
        CWave wave;
        EXPECT_TRUE(wave.Open(std::make_shared<CMemoryFile>(bytes)));
    }

    // Cut anywhere before the first data byte, the file is refused; cut inside the data, it holds
    // the whole samples that are left.
    constexpr size_t kHeader = 44;
    // The data is 40 samples, 80 bytes, so every length from 0 to 124 bytes is tried.
    for (size_t length = 0; length <= good.size(); ++length) {
        SCOPED_TRACE(testing::Message() << length << " bytes");
        CWave wave;
        const bool failed =
            wave.Open(std::make_shared<CMemoryFile>(std::vector<uint8_t>(good.begin(), good.begin() + length)));
        ASSERT_EQ(failed, length < kHeader);
        if (!failed) {
            // Whole 16-bit samples only: length 49 leaves 5 bytes past the header, of which 4 are
            // kept, two samples.
            const size_t held = (length - kHeader) & ~size_t(1);
            EXPECT_EQ(wave.GetDataSize(), held);
            EXPECT_EQ(ReadAll(wave, 16), std::vector<uint8_t>(pcm.begin(), pcm.begin() + held));
        }
    }
    CWave wave;
    EXPECT_TRUE(wave.Open(nullptr));
}

// Each case changes the data chunk's size field and cuts bytes off the end; the reader must keep
// only the whole frames present.
TEST(WaveTest, ADataChunkLongerThanTheFileIsReadToTheFilesEnd)
{
    // 101 stereo 16-bit frames: a frame is 4 bytes.
    std::vector<uint8_t> pcm = Pcm16(Signal(202, -300));
    struct Case {
        const char* what;
        int64_t dataSizeField;
        size_t bytesCut; // from the end of the file
        size_t held;
    };
    // With 404 data bytes: a cut of 163 leaves 241, rounded down to 240 = 404 - 164; a recorder's
    // size with a cut of 1 leaves 403, rounded to 400; a field of 405 is held to the 404 present.
    const Case cases[] = {
        {"size left by a streaming recorder", 0xFFFFFFFF, 0, pcm.size()},
        {"cut download", -1, 160, pcm.size() - 160},
        {"cut inside a frame", -1, 163, pcm.size() - 164},
        {"recorder's size, cut inside a frame", 0xFFFFFFFF, 1, pcm.size() - 4},
        {"one byte more than the file", int64_t(pcm.size()) + 1, 0, pcm.size()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WaveLayout layout;
        layout.dataSizeField = c.dataSizeField;
        std::vector<uint8_t> bytes = MakeWave(44100, 16, 2, pcm, layout);
        bytes.resize(bytes.size() - c.bytesCut);
        CWave wave;
        ASSERT_FALSE(wave.Open(std::make_shared<CMemoryFile>(bytes)));
        EXPECT_EQ(wave.GetChannels(), 2);
        EXPECT_EQ(wave.GetDataSize(), c.held);
        const std::vector<uint8_t> expected(pcm.begin(), pcm.begin() + c.held);
        // 6 is not a multiple of the 4-byte frame, so frames are split across reads.
        EXPECT_EQ(ReadAll(wave, 6), expected);
        wave.Rewind();
        EXPECT_EQ(ReadAll(wave, 1000), expected);
    }
}

TEST(WaveTest, ACutIntroGoesOnWithItsLoopFileOnAWholeFrame)
{
    GameDir dir;
    // The intro is 160 bytes; cutting 2 leaves 158, and whole frames keep 156, which is intro
    // minus 4 bytes.
    const std::vector<uint8_t> intro = Pcm16(Signal(80, -5000)); // 40 stereo frames
    const std::vector<uint8_t> loop = Pcm16(Signal(60, 5000));
    WaveLayout streaming;
    streaming.dataSizeField = 0xFFFFFFFF;
    std::vector<uint8_t> introFile = MakeWave(8000, 16, 2, intro, streaming);
    introFile.resize(introFile.size() - 2); // half a frame missing
    std::vector<uint8_t> loopFile = MakeWave(8000, 16, 2, loop);
    // The loop keeps its honest size field of 120 bytes while only 112 remain, 28 whole frames.
    loopFile.resize(loopFile.size() - 8);
    dir.Write("bgm\\cut_a.wav", introFile);
    dir.Write("bgm\\cut_b.wav", loopFile);

    // As the sound tags load it: through the loaders, by name.
    CSoundLoaders loaders(std::make_shared<CFileFactory>());
    ASSERT_FALSE(loaders.AddLoader(std::make_shared<CVorbisLoader>()));
    ASSERT_FALSE(loaders.AddLoader(std::make_shared<CWaveLoader>()));
    std::shared_ptr<ISound> wave;
    ASSERT_FALSE(loaders.LoadFile(wave, "bgm\\cut_a.wav"));
    const std::vector<uint8_t> introHeld(intro.begin(), intro.end() - 4);
    const std::vector<uint8_t> loopHeld(loop.begin(), loop.end() - 8);
    EXPECT_EQ(wave->GetDataSize(), introHeld.size());
    EXPECT_EQ(wave->GetContinuationSize(), loopHeld.size());

    std::vector<uint8_t> both = introHeld;
    both.insert(both.end(), loopHeld.begin(), loopHeld.end());
    // 12-byte pieces cross the join of the intro's 156 bytes and the loop's 112 bytes.
    EXPECT_EQ(ReadAll(*wave, 12), both);
    wave->Rewind();
    EXPECT_EQ(ReadAll(*wave, 1000), loopHeld);
}

TEST(WaveTest, AnIntroGoesOnWithItsLoopFileInTheSameRead)
{
    GameDir dir;
    const std::vector<uint8_t> intro = Pcm16(Signal(100, -5000));
    const std::vector<uint8_t> loop = Pcm16(Signal(70, 5000));
    dir.Write("se\\loop_a.wav", MakeWave(8000, 16, 1, intro));
    dir.Write("se\\loop_b.wav", MakeWave(8000, 16, 1, loop));
    dir.Write("se\\a.wav", MakeWave(8000, 16, 1, intro));
    dir.Write("se\\b.wav", MakeWave(8000, 16, 1, loop));
    // The pair without an extension shows the "_a" and "_b" naming alone is enough.
    dir.Write("se\\title_a", MakeWave(8000, 16, 1, intro));
    dir.Write("se\\title_b", MakeWave(8000, 16, 1, loop));

    auto open = [](const char* name) {
        auto file = std::make_shared<CFile>();
        EXPECT_FALSE(file->Open(name)) << name;
        auto wave = std::make_unique<CWave>();
        EXPECT_FALSE(wave->Open(file)) << name;
        return wave;
    };
    std::vector<uint8_t> both = intro;
    both.insert(both.end(), loop.begin(), loop.end());

    for (const char* name : {"se\\loop_a.wav", "se\\title_a"}) {
        SCOPED_TRACE(name);
        std::unique_ptr<CWave> wave = open(name);
        EXPECT_EQ(wave->GetContinuationSize(), loop.size());
        // The 0xEE fill lets a read shorter than the 1000 requested show its length: here 200
        // intro bytes plus 140 loop bytes.
        std::vector<uint8_t> buffer(1000, 0xEE);
        // A single Read call delivers the intro and then the loop, without an empty read between
        // them.
        ASSERT_EQ(wave->Read(buffer.data(), 1000), int32_t(both.size()));
        EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + both.size()), both);
        // From now on the source is the loop file: a rewind restarts it, never the intro.
        wave->Rewind();
        EXPECT_EQ(ReadAll(*wave, 33), loop);
        EXPECT_EQ(wave->GetContinuationSize(), loop.size());
    }

    // "a" is too short to be an intro.
    std::unique_ptr<CWave> plain = open("se\\a.wav");
    EXPECT_EQ(plain->GetContinuationSize(), 0u);
    EXPECT_EQ(ReadAll(*plain, 1000), intro);
}

TEST(WaveTest, ALoopFileThatIsMissingBrokenOrOfAnotherFormatEndsTheIntro)
{
    GameDir dir;
    const std::vector<uint8_t> intro = Pcm16(Signal(50, 0));
    dir.Write("solo_a.wav", MakeWave(8000, 16, 1, intro));
    dir.Write("broken_a.wav", MakeWave(8000, 16, 1, intro));
    // Six bytes: the RIFF header is cut off before its size field ends.
    dir.Write("broken_b.wav", {'R', 'I', 'F', 'F', 0, 0});
    // The player's output keeps the intro's format: any of these would play at the wrong pitch.
    dir.Write("rate_a.wav", MakeWave(8000, 16, 1, intro));
    dir.Write("rate_b.wav", MakeWave(11025, 16, 1, intro));
    dir.Write("stereo_a.wav", MakeWave(8000, 16, 1, intro));
    dir.Write("stereo_b.wav", MakeWave(8000, 16, 2, intro));
    dir.Write("bits_a.wav", MakeWave(8000, 16, 1, intro));
    dir.Write("bits_b.wav", MakeWave(8000, 8, 1, intro));

    // There is no "solo_b.wav", so solo_a has no companion at all.
    for (const char* name : {"solo_a.wav", "broken_a.wav", "rate_a.wav", "stereo_a.wav", "bits_a.wav"}) {
        SCOPED_TRACE(name);
        auto file = std::make_shared<CFile>();
        ASSERT_FALSE(file->Open(name));
        CWave wave;
        ASSERT_FALSE(wave.Open(file));
        EXPECT_EQ(wave.GetContinuationSize(), 0u);
        // Only the intro's own bytes come back, and no continuation is announced.
        EXPECT_EQ(ReadAll(wave, 64), intro);
        // The intro itself starts again, as a looping player expects.
        wave.Rewind();
        EXPECT_EQ(ReadAll(wave, 64), intro);
    }
}

} // namespace
} // namespace vordane
