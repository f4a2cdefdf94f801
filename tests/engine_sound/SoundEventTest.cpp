// The end of a sound as an event: [setonsoundfinish] and [delonsoundfinish] on the music and on
// the effect channels, played on the hand-driven mixer, and the automatic mode held by a channel.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "tests/sound/SoundTestSupport.h"
#include "tests/sound/SoundWriters.h"
#include "tests/support/EngineTest.h"

namespace vordane {
namespace {

constexpr uint32_t kRate = 8000;

class SoundEventTest : public test::EngineTest {
protected:
    SoundEventTest() : m_mixer(kRate) {}

    void SetUp() override
    {
        test::EngineTest::SetUp();
        // 500 ms of an effect, 300 ms of music that does not loop.
        WriteSound("se/click.wav", std::vector<int16_t>(kRate / 2, 8000));
        WriteSound("bgm/short.wav", std::vector<int16_t>(kRate * 3 / 10, 8000));
        Write("macro.iet", "*mark\n[return]\n");
    }

    void WriteSound(const std::string& name, const std::vector<int16_t>& samples)
    {
        const std::vector<uint8_t> bytes = test::MakeWave(kRate, 16, 1, soundtest::Pcm16(samples));
        Write(name, std::string(bytes.begin(), bytes.end()));
    }

    void Start(const std::string& scenario)
    {
        Write("main.iet", scenario);
        MakeEngine(true);
        ASSERT_FALSE(m_engine->Boot());
        Step(0);
    }

    // ms of audio, then one frame.
    void Step(uint32_t ms)
    {
        m_mixer.PullLeft(ms * kRate / 1000);
        Frame(m_now + ms);
    }

    void Run(uint32_t ms)
    {
        for (uint32_t done = 0; done < ms; done += 16) {
            Step(std::min<uint32_t>(16, ms - done));
        }
    }

    // The marks that ran, by their what="...".
    std::vector<std::string> Marks() const
    {
        static const std::regex mark(R"((^|[ :])mark .*what="([^"]*)\")");
        std::vector<std::string> names;
        for (const std::string& line : m_log) {
            std::smatch found;
            if (std::regex_search(line, found, mark)) {
                names.push_back(found[2].str());
            }
        }
        return names;
    }

    soundtest::ManualMixer m_mixer;
};

TEST_F(SoundEventTest, TheEndOfAChannelsOrTheMusicsSoundRunsItsBlock)
{
    struct Case {
        const char* what;
        const char* scenario;
        std::vector<std::string> marks;
    };
    const Case cases[] = {
        {"an effect channel", "[seplay id=click file=se/click]\n[setonsoundfinish id=click handler=mark what=se]\n",
         {"se"}},
        {"the music", "[splay file=bgm/short loop=0]\n[setonsoundfinish handler=mark what=bgm]\n", {"bgm"}},
        {"removed again",
         "[seplay id=click file=se/click]\n[setonsoundfinish id=click handler=mark what=se]\n[delonsoundfinish id=click]\n"
         "[splay file=bgm/short loop=0]\n[setonsoundfinish handler=mark what=bgm]\n[delonsoundfinish]\n",
         {}},
        // The channel does not play yet: nothing is kept for the sound it plays later.
        {"a channel not playing", "[setonsoundfinish id=click handler=mark what=se]\n[seplay id=click file=se/click]\n",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_log.clear();
        Start(std::string(c.scenario) + "[stop]\n");
        Run(250);
        EXPECT_TRUE(Marks().empty());
        // Streamed music reports its end a few buffer refills after its last sample.
        Run(5000);
        EXPECT_EQ(Marks(), c.marks) << LogText();
        EXPECT_EQ(m_engine->GetStatus(), CVordane::STATUS_STOP);
    }
}

TEST_F(SoundEventTest, ASoundEndingDuringATransitionRunsWhenTheTransitionEnds)
{
    Start("[seplay id=click file=se/click]\n[setonsoundfinish id=click label=done]\n"
          "[trans type=1 time=1000]\n[mark what=after]\n[stop]\n"
          "*done\n[mark what=done]\n[stop]\n");
    Run(700);
    ASSERT_EQ(m_engine->GetStatus(), CVordane::STATUS_TRANSITION);
    EXPECT_EQ(m_engine->GetPendingEvents().size(), 1u);
    EXPECT_TRUE(Marks().empty());
    Run(500);
    // The transition's end took the script to the event's label instead of the next block.
    EXPECT_EQ(Marks(), std::vector<std::string>{"done"}) << LogText();
}

TEST_F(SoundEventTest, TheAutomaticModeWaitsForItsChannelsToFallSilent)
{
    WriteSound("voice/long.wav", std::vector<int16_t>(kRate * 2, 8000));
    Start("[automode syncse=voice]\n[exec command=automode]\n"
          "[seplay id=voice file=voice/long]\n[seplay id=se file=se/click]\n[mark what=page]\n[@]\n"
          "[mark what=next]\n[@]\n[mark what=last]\n[stop]\n");
    // The click wait's own time is 1000 ms; the voice holds it for 2000 ms, the other channel not.
    Run(1500);
    EXPECT_EQ(Marks(), std::vector<std::string>{"page"});
    Run(600);
    EXPECT_EQ(Marks(), (std::vector<std::string>{"page", "next"})) << LogText();
    // Without a held channel the next page turns after the wait's own time.
    Run(1030);
    EXPECT_EQ(Marks(), (std::vector<std::string>{"page", "next", "last"}));
}

// The end of a transition is no page to hold, nor is the frame a cut or an [exec] lets go by: the
// script goes on while the voice still plays.
TEST_F(SoundEventTest, TheAutomaticModeDoesNotHoldTheEndOfATransition)
{
    WriteSound("voice/long.wav", std::vector<int16_t>(kRate * 2, 8000));
    for (const char* tag : {"[trans type=1 time=300]", "[trans type=0]", "[exec command=hide]"}) {
        SCOPED_TRACE(tag);
        m_log.clear();
        m_engine.reset();
        Start(std::string("[automode syncse=voice]\n[exec command=automode]\n[seplay id=voice file=voice/long]\n") +
              tag + "\n[mark what=after]\n[stop]\n");
        Run(400);
        EXPECT_EQ(Marks(), std::vector<std::string>{"after"}) << LogText();
    }
}

} // namespace
} // namespace vordane
