/*
 * Tests the Ogg Vorbis reader on streams that test helpers encode in memory or write into a game
 * folder. Each stream is a sine of known length, so the decoded format, byte count and accuracy
 * can be checked against the encoder's input, and a rewind must reproduce the same bytes. Streams
 * of more than two channels, and damaged or cut streams, must either fail to open or deliver no
 * more than they announce. The last two tests cover an intro file whose "_b" companion continues
 * it in the same read, and a companion of another rate or channel count that is not used.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "classes/common/file/CFile.h"
#include "classes/common/sound/CVorbis.h"
#include "tests/image/MemoryFile.h"
#include "tests/sound/SoundTestSupport.h"
#include "tests/sound/SoundWriters.h"

namespace vordane {
namespace {

using soundtest::GameDir;
using soundtest::ReadAll;
using test::CMemoryFile;
using test::EncodeOgg;
using test::Sine;

// Root-mean-square difference between decoded 16-bit samples and the encoder's input, in full scale.
double Error(const std::vector<uint8_t>& pcm, const std::vector<float>& input)
{
    double sum = 0;
    // A decoded 16-bit sample is two bytes, so the PCM holds size / 2 samples; only the overlap
    // with the input is compared.
    const size_t count = std::min(pcm.size() / 2, input.size());
    for (size_t i = 0; i < count; ++i) {
        // Little-endian: the low byte comes first, e.g. bytes 0x00, 0x80 give 0x8000, which is
        // -32768 and so -1.0 below.
        const int16_t sample = int16_t(uint16_t(pcm[2 * i] | (pcm[2 * i + 1] << 8)));
        const double difference = sample / 32768.0 - input[i];
        sum += difference * difference;
    }
    return std::sqrt(sum / double(count));
}

// The 11025 frames at 22050 Hz are half a second of a 440 Hz tone, in mono and then in stereo.
TEST(VorbisTest, FilesDecodeToSigned16BitSamplesOfTheirFullLength)
{
    for (const int channels : {1, 2}) {
        SCOPED_TRACE(channels);
        const std::vector<float> input = Sine(22050, channels, 11025, 440);
        CVorbis vorbis;
        ASSERT_FALSE(vorbis.Open(std::make_shared<CMemoryFile>(EncodeOgg(22050, channels, input))));
        EXPECT_EQ(vorbis.GetSamplesPerSec(), 22050u);
        EXPECT_EQ(vorbis.GetChannels(), channels);
        EXPECT_EQ(vorbis.GetBitsPerSample(), 16);
        // Frames times channels times two bytes: 44100 bytes for stereo.
        EXPECT_EQ(vorbis.GetDataSize(), 11025u * channels * 2);
        EXPECT_EQ(vorbis.GetContinuationSize(), 0u);

        // 999 is odd and is not a whole number of stereo frames, so reads must split frames across
        // calls.
        const std::vector<uint8_t> first = ReadAll(vorbis, 999);
        EXPECT_EQ(first.size(), vorbis.GetDataSize());
        // Vorbis is lossy; an RMS error under 2% of full scale still shows the samples are in
        // order and correctly scaled.
        EXPECT_LT(Error(first, input), 0.02);
        vorbis.Rewind();
        // A different piece size after the rewind must still give byte-identical output.
        EXPECT_EQ(ReadAll(vorbis, 4096), first);
    }
}

TEST(VorbisTest, StreamsOfMoreThanTwoChannelsAreRefused)
{
    const std::vector<uint8_t> surround = EncodeOgg(22050, 3, Sine(22050, 3, 4000, 440));
    ASSERT_FALSE(surround.empty());
    CVorbis vorbis;
    // The encoder accepts three channels, but Open refuses them (true means failure), and a later
    // Read reports -1.
    EXPECT_TRUE(vorbis.Open(std::make_shared<CMemoryFile>(surround)));
    uint8_t buffer[8];
    EXPECT_EQ(vorbis.Read(buffer, sizeof buffer), -1);
}

TEST(VorbisTest, DamagedAndTruncatedFilesFailOrDeliverNoMoreThanTheyAnnounce)
{
    const std::vector<uint8_t> good = EncodeOgg(16000, 2, Sine(16000, 2, 16000, 300));
    // On a failed Open, Read must return -1 and Rewind must be harmless; on success, the bytes
    // read may not exceed the announced size, and a rewind with a second read must not crash.
    auto check = [](const std::vector<uint8_t>& bytes, const std::string& what) {
        CVorbis vorbis;
        if (vorbis.Open(std::make_shared<CMemoryFile>(bytes))) {
            uint8_t buffer[8];
            EXPECT_EQ(vorbis.Read(buffer, sizeof buffer), -1) << what;
            vorbis.Rewind();
            return;
        }
        EXPECT_LE(ReadAll(vorbis, 5000).size(), vorbis.GetDataSize()) << what;
        vorbis.Rewind();
        ReadAll(vorbis, 5000);
    };
    check({}, "empty");
    check({'O', 'g', 'g', 'S'}, "only a capture pattern");
    check(std::vector<uint8_t>(5000, 0), "zeros");
    // The stride of size / 37 + 1 gives about 37 cut points spread evenly over the file.
    for (size_t length = 1; length < good.size(); length += good.size() / 37 + 1)
        check(std::vector<uint8_t>(good.begin(), good.begin() + length), "cut at " + std::to_string(length));
    for (size_t offset = 0; offset < good.size(); offset += good.size() / 53 + 1) {
        std::vector<uint8_t> bytes = good;
        bytes[offset] ^= 0x5A;
        // A second flip, at (offset * 7 + 3) mod size, damages an unrelated spot: offset 0 also
        // flips byte 3.
        bytes[(offset * 7 + 3) % bytes.size()] ^= 0xFF;
        check(bytes, "damaged at " + std::to_string(offset));
    }

    // A reader that was never opened must answer Read with -1, let Rewind pass, and refuse a null
    // file.
    CVorbis closed;
    uint8_t buffer[8];
    EXPECT_EQ(closed.Read(buffer, sizeof buffer), -1);
    closed.Rewind();
    EXPECT_TRUE(closed.Open(nullptr));
}

TEST(VorbisTest, AnIntroGoesOnWithItsLoopFileInTheSameRead)
{
    GameDir dir;
    dir.Write("bgm\\title_a.ogg", EncodeOgg(22050, 2, Sine(22050, 2, 3000, 440)));
    dir.Write("bgm\\title_b.ogg", EncodeOgg(22050, 2, Sine(22050, 2, 5000, 660)));

    auto open = [](const char* name) {
        auto file = std::make_shared<CFile>();
        EXPECT_FALSE(file->Open(name));
        auto vorbis = std::make_unique<CVorbis>();
        EXPECT_FALSE(vorbis->Open(file));
        return vorbis;
    };
    std::unique_ptr<CVorbis> loop = open("bgm\\title_b.ogg");
    const std::vector<uint8_t> loopPcm = ReadAll(*loop, 4096);
    std::unique_ptr<CVorbis> intro = open("bgm\\title_a.ogg");
    // 5000 stereo 16-bit frames of the loop file are 20000 bytes, announced before any read.
    EXPECT_EQ(intro->GetContinuationSize(), 5000u * 4);
    EXPECT_EQ(intro->GetDataSize(), 3000u * 4);

    std::vector<uint8_t> buffer(8000 * 4);
    // A single read of 32000 bytes covers the intro's 12000 bytes and all 20000 of the loop.
    ASSERT_EQ(intro->Read(buffer.data(), uint32_t(buffer.size())), 8000 * 4);
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin() + 3000 * 4, buffer.end()), loopPcm);
    // Once the loop is playing, a rewind restarts the loop, not the intro.
    intro->Rewind();
    EXPECT_EQ(ReadAll(*intro, 4096), loopPcm);
}

TEST(VorbisTest, ALoopFileOfAnotherRateOrChannelCountEndsTheIntro)
{
    GameDir dir;
    const std::vector<uint8_t> intro = EncodeOgg(22050, 1, Sine(22050, 1, 3000, 440));
    dir.Write("rate_a.ogg", intro);
    dir.Write("rate_b.ogg", EncodeOgg(44100, 1, Sine(44100, 1, 5000, 660)));
    dir.Write("stereo_a.ogg", intro);
    dir.Write("stereo_b.ogg", EncodeOgg(22050, 2, Sine(22050, 2, 5000, 660)));

    for (const char* name : {"rate_a.ogg", "stereo_a.ogg"}) {
        SCOPED_TRACE(name);
        auto file = std::make_shared<CFile>();
        ASSERT_FALSE(file->Open(name));
        CVorbis vorbis;
        ASSERT_FALSE(vorbis.Open(file));
        EXPECT_EQ(vorbis.GetContinuationSize(), 0u);
        // 3000 mono 16-bit frames: 6000 bytes, with nothing from the companion appended.
        EXPECT_EQ(ReadAll(vorbis, 4096).size(), 3000u * 2);
        // The intro itself starts again, at its own rate.
        vorbis.Rewind();
        EXPECT_EQ(ReadAll(vorbis, 4096).size(), 3000u * 2);
        EXPECT_EQ(vorbis.GetSamplesPerSec(), 22050u);
        EXPECT_EQ(vorbis.GetChannels(), 1u);
    }
}

} // namespace
} // namespace vordane
