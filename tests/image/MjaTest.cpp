/*
 * Plays movies built by test::WriteMja from solid-colour JPEG frames, some with grey masks, onto a
 * shared CSurface. The tests check frame timing, looping, masks and the refusal of damaged files.
 * The MjaPlayback fixture serves the bytes through an in-memory file, moves time with a
 * VirtualClock and tells frames apart by the red byte each one carries. CMja::Open returns true on
 * failure, so good files are checked with ASSERT_FALSE. Time only moves when the clock is
 * advanced, and each step advances it before calling Update.
 */
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "classes/common/graphics/CSurface.h"
#include "classes/common/image/CMja.h"
#include "platform/clock/Clock.h"
#include "tests/image/ImageWriters.h"
#include "tests/image/MemoryFile.h"

namespace vordane {
namespace {

using test::SMjaFrame;

// Frame k is a flat colour whose red byte is 40 * (k + 1).
SMjaFrame Frame(int k, bool mask = false, int maskWidth = 8)
{
    // Frame k carries red 40 * (k + 1) and, with a mask, grey 30 * (k + 1): frame 0 gives 40 and
    // 30, frame 1 gives 80 and 60. A maskWidth other than the JPEG's 8 gives a mask that does not
    // fit its frame.
    SMjaFrame frame;
    frame.jpeg = test::SolidJpeg(8, 8, uint8_t(40 * (k + 1)), 0, 0);
    if (mask)
        frame.mask = test::SolidGreyJpeg(maskWidth, 8, uint8_t(30 * (k + 1)));
    return frame;
}

std::vector<SMjaFrame> Frames(int count, bool masks = false)
{
    std::vector<SMjaFrame> frames;
    for (int k = 0; k < count; ++k)
        frames.push_back(Frame(k, masks));
    return frames;
}

class MjaPlayback : public ::testing::Test {
protected:
    // The clock starts away from zero; the tests measure playback from the first Update, not from
    // the clock's absolute value.
    MjaPlayback() : clock(5000), surface(std::make_shared<CSurface>()) {}

    bool Open(const std::vector<uint8_t>& bytes, bool loop)
    {
        return movie.Open(surface, std::make_shared<test::CMemoryFile>(bytes), loop);
    }
    // The frame on the surface now, from its red byte; -1 without pixels.
    int Shown()
    {
        const uint8_t* row = surface->GetLine(0);
        // Red sits at byte 2 of the first pixel. Adding 20 before dividing rounds to the nearest
        // multiple of 40, so JPEG error below 20 still names the right frame: 40 gives 0 and 118
        // gives 2.
        return row ? (row[2] + 20) / 40 - 1 : -1;
    }
    int After(uint32_t ms)
    {
        clock.Advance(ms);
        movie.Update();
        return Shown();
    }

    platform::VirtualClock clock;
    std::shared_ptr<CSurface> surface;
    CMja movie;
};

TEST_F(MjaPlayback, ShowsEachFrameAtItsTimeAndStopsOnTheLast)
{
    // At 10 frames a second each frame lasts 100 ms. Frame 1 appears exactly 100 ms after the
    // first Update, not at 99. Once the last frame is up, playing stops and that frame stays.
    ASSERT_FALSE(Open(test::WriteMja(10, false, Frames(4)), false));
    EXPECT_EQ(0, Shown());
    EXPECT_TRUE(movie.IsPlaying());
    EXPECT_EQ(0, After(500));  // the first update only starts the clock
    EXPECT_EQ(0, After(99));
    EXPECT_EQ(1, After(1));
    EXPECT_EQ(1, After(99));
    EXPECT_EQ(2, After(1));
    EXPECT_TRUE(movie.IsPlaying());
    EXPECT_EQ(3, After(100));
    EXPECT_FALSE(movie.IsPlaying());
    EXPECT_EQ(3, After(1000));
}

TEST_F(MjaPlayback, ALoopShowsTheLastFrameOnceAndStartsOver)
{
    // The loop holds the last frame for one Update only. The next Update shows frame 0 and
    // restarts timing there, so frame 1 comes 100 ms after that step: at 210 ms, then at 310 ms.
    ASSERT_FALSE(Open(test::WriteMja(10, false, Frames(3)), true));
    After(0);
    EXPECT_EQ(1, After(150));
    EXPECT_EQ(2, After(50));
    EXPECT_TRUE(movie.IsPlaying());
    EXPECT_EQ(0, After(10));
    EXPECT_EQ(1, After(100));
    // A long pause lands on the last frame once, then the loop goes on from its start.
    EXPECT_EQ(2, After(100000));
    EXPECT_EQ(0, After(50));
}

TEST_F(MjaPlayback, NoFrameRateShowsAStillThatIsNotPlaying)
{
    // A rate of 0 leaves the first frame up as a still that no amount of time changes.
    ASSERT_FALSE(Open(test::WriteMja(0, false, Frames(3)), false));
    EXPECT_EQ(0, Shown());
    EXPECT_FALSE(movie.IsPlaying());
    After(0);
    EXPECT_EQ(0, After(100000));
}

TEST_F(MjaPlayback, MaskedFramesCarryTheirMaskAsAlpha)
{
    ASSERT_FALSE(Open(test::WriteMja(10, true, Frames(2, true)), false));
    ASSERT_EQ(ISurface::PIXEL_BITS_32, surface->GetPixelBits());
    // Row 3, pixel 3, byte 3 of a 4-byte pixel is the alpha. It must be within 3 of the mask's
    // grey, allowing for JPEG loss.
    EXPECT_NEAR(30, surface->GetLine(3)[3 * 4 + 3], 3);
    After(0);
    EXPECT_EQ(1, After(100));
    EXPECT_NEAR(60, surface->GetLine(3)[3 * 4 + 3], 3);
}

TEST_F(MjaPlayback, AFrameWhoseMaskDoesNotFitIsNotShown)
{
    std::vector<SMjaFrame> frames = Frames(2, true);
    // Frame 1's mask is 16 wide against an 8-wide frame.
    frames[1] = Frame(1, true, 16);
    ASSERT_FALSE(Open(test::WriteMja(10, true, frames), false));
    After(0);
    // Refused before the surface is touched: the previous frame stays up.
    EXPECT_EQ(0, After(100));
    EXPECT_FALSE(movie.IsPlaying());
}

TEST_F(MjaPlayback, HeadersAndFrameTablesThatDoNotHoldAreRefused)
{
    std::vector<uint8_t> frameTooLong = test::WriteMja(10, false, Frames(1));
    // After the 8-byte header, bytes 8 to 11 are the first frame's JPEG length, low byte first.
    frameTooLong[8] += 1;  // one byte more than the file holds
    std::vector<uint8_t> hugeFrame = test::WriteMja(10, false, Frames(1));
    hugeFrame[8] = hugeFrame[9] = hugeFrame[10] = hugeFrame[11] = 0xFF;
    std::vector<uint8_t> maskTooLong = test::WriteMja(10, true, Frames(1, true));
    // The mask length follows the 4-byte JPEG length and the JPEG itself.
    maskTooLong[12 + Frame(0).jpeg.size()] += 1;
    std::vector<uint8_t> maskMissing = test::WriteMja(10, false, Frames(1));
    maskMissing[3] = 1;  // masks announced, none stored

    // Each of these must be refused: empty input, a short or wrongly signed header, a header one
    // byte short, a file with no frames, and the broken tables above.
    const std::vector<uint8_t> cases[] = {
        {},
        {'M', 'J', 'A'},
        {'M', 'J', 'B', 0, 10, 0, 0, 0},
        {'M', 'J', 'A', 0, 10, 0, 0},
        test::WriteMja(10, false, {}),
        frameTooLong,
        hugeFrame,
        maskTooLong,
        maskMissing,
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        SCOPED_TRACE(i);
        CMja refused;
        EXPECT_TRUE(refused.Open(surface, std::make_shared<test::CMemoryFile>(cases[i]), false));
        EXPECT_FALSE(refused.IsPlaying());
        // Update must be callable on a movie that failed to open.
        refused.Update();
        refused.Update();
    }
}

TEST_F(MjaPlayback, EveryTruncationOpensOnlyWhenWholeFramesRemain)
{
    const std::vector<SMjaFrame> frames = Frames(3, true);
    const std::vector<uint8_t> whole = test::WriteMja(25, true, frames);
    // Ends of the frames in the file.
    std::vector<size_t> ends;
    // After the 8-byte header, each frame takes two 4-byte lengths plus its JPEG and mask.
    size_t at = 8;
    for (const SMjaFrame& frame : frames) {
        at += 8 + frame.jpeg.size() + frame.mask.size();
        ends.push_back(at);
    }
    for (size_t cut = 0; cut <= whole.size(); ++cut) {
        size_t complete = 0;
        size_t lastEnd = 8;
        for (size_t end : ends)
            if (end <= cut) {
                ++complete;
                lastEnd = end;
            }
        // A frame length cut short ends the table; anything longer is a frame that is missing.
        const bool opens = cut >= 8 && complete > 0 && cut - lastEnd < 4;
        // For example, a cut 3 bytes past the last whole frame opens with the frames before it,
        // while a cut 4 bytes past it is refused.
        CMja cutMovie;
        auto cutSurface = std::make_shared<CSurface>();
        ASSERT_EQ(!opens, cutMovie.Open(cutSurface,
                                        std::make_shared<test::CMemoryFile>(std::vector<uint8_t>(
                                            whole.begin(), whole.begin() + cut)),
                                        true))
            << cut;
        // At 25 frames a second each 40 ms step moves one frame on, looping over whatever frames
        // survived the cut.
        for (int k = 0; k < 4; ++k) {
            clock.Advance(40);
            cutMovie.Update();
        }
    }
}

} // namespace
} // namespace vordane
