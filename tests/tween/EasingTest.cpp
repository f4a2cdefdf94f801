#include "TweenTestSupport.h"

#include <array>

namespace vordane {
namespace {

// One tween per point from kFrom to kTo over 1000 ms, seen at these times into the pass. The range
// is wide so that an error in a curve's single-precision constants moves the result, and the
// points avoid values near an integer so that the expected truncations are stable. Expected values
// were worked out separately from the curves' definitions. 500 is the middle of every in-out kind.
constexpr int kFrom = -931939071;
constexpr int kTo = 979542916;
constexpr std::array<uint32_t, 5> kPoints = { 110, 410, 500, 870, 970 };

struct EaseRow {
    int32_t kind;
    std::array<int, 5> values;
};

const EaseRow kRows[] = {
    { EASE_LINEAR, { -721676052, -148231456, 23801922, 731050257, 922198456 } },
    { EASE_IN_QUAD, { -908810138, -610618948, -454068574, 514861644, 866574330 } },
    { EASE_OUT_QUAD, { -534541965, 314156036, 501672419, 947238870, 977822582 } },
    { EASE_INOUT_QUAD, { -885681206, -289298826, 23801922, 914934824, 976102248 } },
    { EASE_IN_CUBIC, { -929394888, -800197820, -693003822, 326777551, 812618928 } },
    { EASE_OUT_CUBIC, { -367992628, 586964656, 740607667, 975343390, 979491305 } },
    { EASE_INOUT_CUBIC, { -921762340, -404974070, 23801922, 962744812, 979336475 } },
    { EASE_IN_QUART, { -931659210, -877925158, -812471446, 163144390, 760282188 } },
    { EASE_OUT_QUART, { -219763718, 747921743, 860075291, 978996977, 979541367 } },
    { EASE_INOUT_QUART, { -929700190, -499827770, 23801922, 975175409, 979530529 } },
    { EASE_IN_QUINT, { -931908286, -909793366, -872205258, 20783540, 709515550 } },
    { EASE_OUT_QUINT, { -87839989, 842886424, 919809103, 979471944, 979542869 } },
    { EASE_INOUT_QUINT, { -931446517, -577607804, 23801922, 978407364, 979542172 } },
    { EASE_IN_EXPO, { -927937751, -899928513, -872205258, -155636158, 620666753 } },
    { EASE_OUT_EXPO, { 87805037, 868075681, 919809103, 974946606, 977244761 } },
    { EASE_INOUT_EXPO, { -927650562, -657474544, 23801922, 973884195, 978128235 } },
    { EASE_IN_CIRC, { -920339409, -763892130, -675849043, 37083431, 514852248 } },
    { EASE_OUT_CIRC, { -60378741, 611397688, 723452888, 963322068, 978682555 } },
    { EASE_INOUT_CIRC, { -908523294, -523229357, 23801922, 946673660, 977821031 } },
    { EASE_IN_SINE, { -903475814, -549039883, -372078929, 591918724, 889499864 } },
    { EASE_OUT_SINE, { -603299683, 215753401, 419682833, 939827707, 977420935 } },
    // 42 above the true middle: the single-precision pi does not put cos exactly at 0.
    { EASE_INOUT_SINE, { -875436395, -242841281, 23801964, 900937669, 975301311 } },
    { EASE_IN_BACK, { -964421487, -1122781446, -1099571273, 6737411, 720809492 } },
    { EASE_OUT_BACK, { -84595600, 1051170362, 1147175118, 1023165479, 982330773 } },
    { EASE_INOUT_BACK, { -1015389619, -705140863, 23801922, 1086807404, 987729003 } },
    { EASE_IN_ELASTIC, { -928025189, -900628021, -961805981, -1641127073, 324145393 } },
    { EASE_OUT_ELASTIC, { 1576231976, 1054129042, 1009409830, 975824424, 979302692 } },
    { EASE_INOUT_ELASTIC, { -932387342, -1153985539, 23801922, 983026772, 978343199 } },
    { EASE_IN_BOUNCE, { -887031202, -482752729, -483935501, 735243571, 966532891 } },
    { EASE_OUT_BOUNCE, { -757026522, 766902555, 531539346, 898890331, 953128631 } },
    { EASE_INOUT_BOUNCE, { -882742300, -210378514, 23801922, 963988225, 966138645 } },
};

int ValueAt(int32_t kind, uint32_t offset)
{
    ValueLog log;
    TTween<int> tween(log.Setter(), kFrom, kTo, 1000, 0);
    tween.SetEase(kind);
    const uint32_t start = 70000;
    EXPECT_FALSE(tween.Update(start));
    EXPECT_FALSE(tween.Update(start + offset));
    EXPECT_EQ(log.values.size(), 2u);
    EXPECT_EQ(log.values.front(), kFrom);
    return log.values.back();
}

TEST(EasingTest, EveryKindFollowsItsCurve)
{
    static_assert(sizeof(kRows) / sizeof(kRows[0]) == 31, "one row per kind");
    for (const EaseRow& row : kRows) {
        for (size_t i = 0; i < kPoints.size(); ++i) {
            EXPECT_EQ(ValueAt(row.kind, kPoints[i]), row.values[i]) << "kind " << row.kind << " at " << kPoints[i];
        }
    }
}

TEST(EasingTest, KindsOutsideTheTableAreLinear)
{
    const std::array<int, 5>& linear = kRows[0].values;
    for (int32_t kind : { 31, -1, 1000, INT32_MIN }) {
        for (size_t i = 0; i < kPoints.size(); ++i) {
            EXPECT_EQ(ValueAt(kind, kPoints[i]), linear[i]) << "kind " << kind;
        }
    }
}

// Out-bounce reaches its end value exactly at 4/11 of the pass; the pass ends there.
TEST(EasingTest, OutBounceEndsItsPassEarlyWhereItTouchesTheEnd)
{
    ValueLog log;
    int finished = 0;
    TTween<int> tween(log.Setter(), 0, 1000, 1100, 0);
    tween.SetEase(EASE_OUT_BOUNCE);
    tween.SetOnFinish([&] { ++finished; });
    EXPECT_FALSE(tween.Update(5000));
    EXPECT_FALSE(tween.Update(5399));
    EXPECT_TRUE(tween.Update(5400));
    EXPECT_EQ(log.values.back(), 1000);
    EXPECT_EQ(finished, 1);
}

}  // namespace
}  // namespace vordane
