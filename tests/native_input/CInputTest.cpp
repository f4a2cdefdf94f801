#include "tests/native_input/InputFixture.h"

#include <climits>
#include <limits>
#include <string>
#include <vector>

#include "classes/common/geometry/CRect.h"
#include "platform/input/Input.h"

namespace vordane::test {
namespace {

constexpr int kA = 'A';
constexpr int kEnter = 13;
constexpr int kLeft = 1;
constexpr int kRight = 2;
constexpr int kMiddle = 4;

// The five answers for one key, as letters: P(ush) D(own) E(dge down) U(p edge) C (decide).
std::string Answers(CInput& input, int key)
{
    std::string answers;
    answers += input.IsPush(key) ? 'P' : '-';
    answers += input.IsDown(key) ? 'D' : '-';
    answers += input.IsDownEdge(key) ? 'E' : '-';
    answers += input.IsUpEdge(key) ? 'U' : '-';
    answers += input.IsDecide(key) ? 'C' : '-';
    return answers;
}

TEST_F(InputTest, AHeldKeyGoesThroughPressedHeldRepeatingAndReleased)
{
    struct Step {
        int keyChange;  // +1 press before the frame, -1 release, 0 nothing
        uint32_t now;
        const char* expected;
    };
    const Step steps[] = {
        {0, 990, "-----"},
        {+1, 1000, "PDE-C"},  // pressed
        {0, 1016, "-D---"},   // held
        {0, 1500, "-D---"},   // 500 ms: still within the delay
        {0, 1501, "PD---"},   // repeating
        {0, 1517, "PD---"},
        {-1, 1533, "---U-"},  // released, for one frame
        {0, 1550, "-----"},
        {+1, 1566, "PDE-C"},  // pressed again: a new press time
        {0, 1583, "-D---"},
        {0, 2066, "-D---"},
        {0, 2067, "PD---"},
        {-1, 2083, "---U-"},
        {+1, 2100, "PDE-C"},  // pressed in the frame right after the release
    };
    for (const Step& step : steps) {
        if (step.keyChange != 0) {
            Key(SDL_SCANCODE_A, step.keyChange > 0);
        }
        Frame(step.now);
        EXPECT_EQ(Answers(*m_input, kA), step.expected) << "at " << step.now;
    }
}

TEST_F(InputTest, AKeyPressedAndReleasedBetweenTwoPollsIsNeverSeen)
{
    Frame(1000);
    Key(SDL_SCANCODE_A, true);
    Key(SDL_SCANCODE_A, false);
    Frame(1016);
    EXPECT_EQ(Answers(*m_input, kA), "-----");
}

TEST_F(InputTest, RepeatDelayIsMeasuredAcrossTheClockWrap)
{
    // Pressed 256 ms before the 32-bit millisecond clock wraps.
    Key(SDL_SCANCODE_A, true);
    Frame(0xFFFFFF00u);
    Frame(0xFFFFFF10u);
    EXPECT_EQ(Answers(*m_input, kA), "-D---") << "16 ms after the press: not yet repeating";
    Frame(0x000000F4u);  // 500 ms after the press
    EXPECT_EQ(Answers(*m_input, kA), "-D---");
    Frame(0x000000F5u);
    EXPECT_EQ(Answers(*m_input, kA), "PD---");
}

TEST_F(InputTest, CodesOutsideTheTableAreNeverPressed)
{
    // Key 'A' pressed at frame time 1: its press time (1) is what an unchecked read of code
    // 256 + 'A' would find, and 1 reads as "pressed".
    Key(SDL_SCANCODE_A, true);
    Frame(1);
    ASSERT_EQ(Answers(*m_input, kA), "PDE-C");
    for (int key : {-1, 256, 256 + kA, 512 + kA, 100000, INT_MIN, INT_MAX}) {
        EXPECT_EQ(Answers(*m_input, key), "-----") << key;
    }
}

TEST_F(InputTest, WheelNotchesWaitForTheFirstQuery)
{
    Wheel(1);
    Wheel(1);
    Pump();
    // Two notches upwards count as one, consumed by the first query that sees it.
    EXPECT_FALSE(m_input->IsUpEdge(CInput::kWheelUp));
    EXPECT_TRUE(m_input->IsDown(CInput::kWheelUp));
    EXPECT_FALSE(m_input->IsDown(CInput::kWheelUp));
    EXPECT_FALSE(m_input->IsPush(CInput::kWheelUp));

    // A notch nobody asks about is still pending many frames later, whatever the polls do.
    Wheel(-1);
    for (uint32_t now = 1000; now < 1500; now += 16) {
        Frame(now);
    }
    EXPECT_FALSE(m_input->IsDown(CInput::kWheelUp)) << "the directions are independent";
    EXPECT_FALSE(m_input->IsUpEdge(CInput::kWheelDown));
    EXPECT_TRUE(m_input->IsDecide(CInput::kWheelDown));
    EXPECT_FALSE(m_input->IsDecide(CInput::kWheelDown));

    // Two notches in one message (a delta of 240) are not a notch.
    Wheel(2);
    Pump();
    EXPECT_FALSE(m_input->IsDown(CInput::kWheelUp));
}

TEST_F(InputTest, TheMouseIsMappedToLogicalCoordinates)
{
    struct Case {
        float scale;
        float offsetX;
        float offsetY;
        int clientX;
        int clientY;
        int logicalX;
        int logicalY;
    };
    const Case cases[] = {
        {1.0f, 0.0f, 0.0f, 123, 45, 123, 45},
        {0.78125f, 0.0f, 0.0f, 100, 100, 78, 78},
        {600.0f / 720.0f, 160.0f, 0.0f, 160, 0, 0, 0},
        {600.0f / 720.0f, 160.0f, 0.0f, 159, 0, -1, 0},
        {600.0f / 720.0f, 160.0f, 0.0f, 700, 599, 450, 499},
        {2.0f, 0.0f, 50.0f, 10, 40, 20, -20},
    };
    uint32_t now = 1000;
    for (const Case& c : cases) {
        m_input->SetScale(c.scale);
        m_input->SetOffset(c.offsetX, c.offsetY);
        MoveMouse(c.clientX, c.clientY);
        Frame(now += 16);
        const CPoint client = m_input->GetClientMousePoint();
        EXPECT_EQ(client.GetX(), c.clientX);
        EXPECT_EQ(client.GetY(), c.clientY);
        const CPoint logical = m_input->GetMousePoint();
        EXPECT_EQ(logical.GetX(), c.logicalX) << c.clientX << "," << c.clientY << " at scale " << c.scale;
        EXPECT_EQ(logical.GetY(), c.logicalY) << c.clientX << "," << c.clientY << " at scale " << c.scale;
    }
}

TEST_F(InputTest, AnInfiniteScaleSaturatesInsteadOfWrapping)
{
    // What a minimised window (client size 0) makes of logical size / client size.
    m_input->SetScale(std::numeric_limits<float>::infinity());
    MoveMouse(10, 0);
    Frame(1000);
    const CPoint point = m_input->GetMousePoint();
    EXPECT_EQ(point.GetX(), INT32_MAX);
    EXPECT_EQ(point.GetY(), 0) << "0 times infinity is no number";
}

TEST_F(InputTest, TheCursorIsReadOncePerFrame)
{
    MoveMouse(10, 20);
    Frame(1000);
    EXPECT_EQ(m_input->GetMousePoint().GetX(), 10);
    MoveMouse(30, 40);
    Pump();
    EXPECT_EQ(m_input->GetMousePoint().GetX(), 10) << "every consumer of a frame sees one position";
    Frame(1016);
    EXPECT_EQ(m_input->GetMousePoint().GetX(), 30);
    EXPECT_EQ(m_input->GetMousePoint().GetY(), 40);
}

TEST_F(InputTest, ButtonsCountOnlyInsideTheClientAreaEdgesIncluded)
{
    Button(SDL_BUTTON_LEFT, true);
    Button(SDL_BUTTON_RIGHT, true);
    Button(SDL_BUTTON_MIDDLE, true);
    Key(SDL_SCANCODE_RETURN, true);
    MoveMouse(-1, 300);
    Frame(1000);
    EXPECT_FALSE(m_input->IsMouseInClient());
    EXPECT_EQ(Answers(*m_input, kLeft), "-----");
    EXPECT_EQ(Answers(*m_input, kRight), "-----");
    EXPECT_EQ(Answers(*m_input, kMiddle), "PDE-C") << "only the left and right buttons depend on the cursor";
    EXPECT_EQ(Answers(*m_input, kEnter), "PDE-C");

    // Back inside on the very edge (x = client width): the state was tracked all along.
    MoveMouse(800, 600);
    Frame(1016);
    EXPECT_TRUE(m_input->IsMouseInClient());
    EXPECT_EQ(Answers(*m_input, kLeft), "-D---");

    MoveMouse(801, 600);
    Frame(1032);
    EXPECT_FALSE(m_input->IsMouseInClient());
}

TEST_F(InputTest, SwappedButtonsMakeCodeOneThePrimaryButton)
{
    platform::SwapMouseButton(true);
    Button(SDL_BUTTON_RIGHT, true);
    Frame(1000);
    EXPECT_TRUE(m_input->IsDown(kLeft));
    EXPECT_FALSE(m_input->IsDown(kRight));
    platform::SwapMouseButton(false);
    EXPECT_TRUE(m_input->IsDown(kRight));
}

TEST_F(InputTest, QueriesAreFalseInTheBackgroundButTrackingGoesOn)
{
    Frame(1000);
    Focus(false);
    Key(SDL_SCANCODE_A, true);
    Frame(1016);
    EXPECT_FALSE(m_input->IsForeground());
    EXPECT_EQ(Answers(*m_input, kA), "-----");
    Frame(1032);
    Focus(true);
    Frame(1048);
    EXPECT_TRUE(m_input->IsForeground());
    EXPECT_EQ(Answers(*m_input, kA), "-D---") << "held, never pressed, once back in front";
}

TEST_F(InputTest, SetMousePointPlacesTheCursorForTheNextPoll)
{
    m_input->SetScale(0.5f);
    m_input->SetOffset(10.0f, 20.0f);
    m_input->SetMousePoint(100, 50);
    platform::POINT cursor{};
    platform::GetCursorPos(cursor);
    EXPECT_EQ(cursor.x, kClientX + 210);
    EXPECT_EQ(cursor.y, kClientY + 120);
    Frame(1000);
    EXPECT_EQ(m_input->GetMousePoint().GetX(), 100);
    EXPECT_EQ(m_input->GetMousePoint().GetY(), 50);

    // Without a usable scale there is no way back to pixels: the cursor stays.
    m_input->SetScale(0.0f);
    m_input->SetMousePoint(5, 5);
    platform::GetCursorPos(cursor);
    EXPECT_EQ(cursor.x, kClientX + 210);
}

TEST_F(InputTest, IsMouseInRectIncludesAllEdges)
{
    MoveMouse(50, 60);
    Frame(1000);
    EXPECT_TRUE(m_input->IsMouseInRect(CRect(50, 60, 1, 1)));
    EXPECT_TRUE(m_input->IsMouseInRect(CRect(0, 0, 51, 61)));
    EXPECT_FALSE(m_input->IsMouseInRect(CRect(0, 0, 50, 61)));
    EXPECT_FALSE(m_input->IsMouseInRect(CRect(51, 0, 10, 100)));
}

TEST_F(InputTest, ClearForgetsEveryKey)
{
    Key(SDL_SCANCODE_A, true);
    Frame(1000);
    m_input->OnWheel(true);
    m_input->Clear();
    EXPECT_EQ(Answers(*m_input, kA), "-----");
    EXPECT_FALSE(m_input->IsDown(CInput::kWheelUp));
    Frame(1016);
    EXPECT_EQ(Answers(*m_input, kA), "PDE-C") << "a held key starts over as pressed";
}

TEST(CInputInstanceTest, OneInstanceForTheProcess)
{
    EXPECT_EQ(CInput::GetInstance(), nullptr);
    int dummy = 0;
    auto* window = reinterpret_cast<platform::HWND>(&dummy);
    CInput* input = CInput::CreateInstance(window);
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(CInput::CreateInstance(nullptr), input);
    EXPECT_EQ(CInput::GetInstance(), input);
    CInput::ReleaseInstance();
    EXPECT_EQ(CInput::GetInstance(), nullptr);
    CInput::ReleaseInstance();
}

} // namespace
} // namespace vordane::test
