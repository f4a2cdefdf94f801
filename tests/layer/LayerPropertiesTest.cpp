/*
 * Tests ApplyLayerProperties, which reads a map of attribute strings and calls the matching
 * setters of a display object. A recording subclass logs every setter call as name=value before
 * passing it on. The tests therefore check both which calls ran and in what order, then read the
 * results back through the getters. The cases cover the fixed setter order, atoi-style numbers,
 * rotation, percent scales turned into fixed point, flags that are false only for "0", four-part
 * clip rectangles and named layer modes, plus PercentToFixed on its own.
 */
#include <climits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "classes/common/graphics/CDisplayObject.h"
#include "classes/common/layer/ApplyLayerProperties.h"

namespace vordane {
namespace {

// A display object that also writes down which setters ran, in order.
class CRecordingObject : public CDisplayObject {
public:
    // The comma operator runs Log first and then the base setter, so the log order is the call
    // order and the value is still stored.
    void SetX(int32_t v) override { Log("left", v), CDisplayObject::SetX(v); }
    void SetY(int32_t v) override { Log("top", v), CDisplayObject::SetY(v); }
    void SetAlpha(int32_t v) override { Log("alpha", v), CDisplayObject::SetAlpha(v); }
    void SetAnchorX(int32_t v) override { Log("anchorx", v), CDisplayObject::SetAnchorX(v); }
    void SetAnchorY(int32_t v) override { Log("anchory", v), CDisplayObject::SetAnchorY(v); }
    void SetRotate(int32_t v) override { Log("rotate", v), CDisplayObject::SetRotate(v); }
    void SetXScale(int32_t v) override { Log("xscale", v), CDisplayObject::SetXScale(v); }
    void SetYScale(int32_t v) override { Log("yscale", v), CDisplayObject::SetYScale(v); }
    void SetReverseX(bool v) override { Log("reversex", v), CDisplayObject::SetReverseX(v); }
    void SetReverseY(bool v) override { Log("reversey", v), CDisplayObject::SetReverseY(v); }
    void SetVisible(bool v) override { Log("visible", v), CDisplayObject::SetVisible(v); }
    // Only the clip's x is logged, which is enough to show that the setter ran.
    void SetClipRect(const IRect& r) override { Log("clip", r.GetX()), CDisplayObject::SetClipRect(r); }
    void SetLayerMode(int32_t v) override { Log("layermode", v), CDisplayObject::SetLayerMode(v); }

    std::vector<std::string> calls;

private:
    // Bool setters arrive here through the int parameter and log as 0 or 1.
    void Log(const char* name, int32_t value) { calls.push_back(name + ("=" + std::to_string(value))); }
};

typedef std::map<std::string, std::string> Attributes;

std::shared_ptr<CRecordingObject> Applied(const Attributes& attributes)
{
    auto object = std::make_shared<CRecordingObject>();
    ApplyLayerProperties(object, attributes);
    return object;
}

TEST(LayerProperties, RunsTheSettersInTheirFixedOrderAndIgnoresOthers)
{
    // The map's own order is alphabetical; the setters keep the table's order regardless.
    const auto object = Applied({{"visible", "1"},
                                 {"anchorx", "5"},
                                 {"rotate", "90"},
                                 {"left", "12"},
                                 {"layermode", "add"},
                                 {"colour", "red"},
                                 {"yscale", "50"}});
    // Scale 50 percent becomes 32768, half of the 0x10000 that stands for 100 percent. "add"
    // becomes mode 1. "colour" has no setter and leaves no trace.
    const std::vector<std::string> expected = {"left=12", "anchorx=5", "rotate=90",
                                               "yscale=32768", "visible=1", "layermode=1"};
    EXPECT_EQ(expected, object->calls);
}

struct NumberCase {
    const char* attribute;
    const char* value;
    // A pointer to a const member of CDisplayObject, called on each result through .* in the loop.
    int32_t (CDisplayObject::*getter)() const;
    int32_t expected;
};

TEST(LayerProperties, NumbersAreReadTheWayAtoiReadsThem)
{
    // Leading blanks and a sign are read and trailing text is ignored, while "abc" and "" give 0.
    // Rotation 450 comes back as 90. Scales are percent times 0x10000 / 100, truncated, so 33
    // gives 2162688 / 100 = 21626 and 150 gives 0x18000.
    const NumberCase cases[] = {
        {"left", "  -42px", &CDisplayObject::GetX, -42},
        {"top", "+7", &CDisplayObject::GetY, 7},
        {"alpha", "abc", &CDisplayObject::GetAlpha, 0},
        {"alpha", "99999999999", &CDisplayObject::GetAlpha, INT_MAX},
        {"anchory", "", &CDisplayObject::GetAnchorY, 0},
        {"rotate", "450", &CDisplayObject::GetRotate, 90},
        {"xscale", "150", &CDisplayObject::GetXScale, 0x18000},
        {"xscale", "0", &CDisplayObject::GetXScale, 0},
        {"xscale", "-100", &CDisplayObject::GetXScale, -65536},
        {"yscale", "33", &CDisplayObject::GetYScale, 21626},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(std::string(c.attribute) + "=" + c.value);
        const auto object = Applied({{c.attribute, c.value}});
        // Each case applies only its own attribute to a fresh object, so the other getters keep
        // their defaults and cannot mask the one under test.
        EXPECT_EQ(c.expected, ((*object).*(c.getter))());
    }
}

TEST(LayerProperties, FlagsAreTrueUnlessExactlyZero)
{
    const struct {
        const char* value;
        bool expected;
    } cases[] = {{"0", false}, {"1", true}, {"", true}, {"no", true}, {"00", true}, {" 0", true}};
    // "00" and " 0" show that the flag text is compared with "0" and not read as a number.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const auto object = Applied({{"visible", c.value}, {"reversex", c.value}, {"reversey", c.value}});
        EXPECT_EQ(c.expected, object->IsVisible());
        EXPECT_EQ(c.expected, object->GetReverseX());
        EXPECT_EQ(c.expected, object->GetReverseY());
    }
}

TEST(LayerProperties, ClipTakesExactlyFourParts)
{
    // Parts are x, y, width and height. Right and bottom are inclusive, so 10 + 30 - 1 = 39 and 20
    // + 40 - 1 = 59.
    const auto clipped = Applied({{"clip", "10,20,30,40"}});
    const IRect& clip = clipped->GetClipRect();
    EXPECT_EQ(10, clip.GetX());
    EXPECT_EQ(20, clip.GetY());
    EXPECT_EQ(30, clip.GetWidth());
    EXPECT_EQ(40, clip.GetHeight());
    EXPECT_EQ(39, clip.GetRight());
    EXPECT_EQ(59, clip.GetBottom());

    // An empty part still counts as one of the four and reads as 0.
    const auto emptyPart = Applied({{"clip", ",20,30,40"}});
    EXPECT_EQ(0, emptyPart->GetClipRect().GetX());
    EXPECT_EQ(40, emptyPart->GetClipRect().GetHeight());

    // Three parts, five parts or no text make no setter call at all, not even one with zeros.
    for (const char* value : {"1,2,3", "1,2,3,4,5", ""}) {
        SCOPED_TRACE(value);
        EXPECT_TRUE(Applied({{"clip", value}})->calls.empty());
    }
}

TEST(LayerProperties, LayerModeNamesAndNothingElse)
{
    const struct {
        const char* value;
        int32_t mode;
    } cases[] = {{"normal", 0}, {"add", 1}, {"multiply", 2}, {"screen", 4}};
    for (const auto& c : cases) {
        auto object = std::make_shared<CRecordingObject>();
        // Starting from mode 3, which none of these names gives, shows that each name really set
        // its own mode.
        object->SetLayerMode(3);
        ApplyLayerProperties(object, {{"layermode", c.value}});
        EXPECT_EQ(c.mode, object->GetLayerMode()) << c.value;
    }
    for (const char* value : {"colorkey", "Screen", "3", ""}) {
        auto object = std::make_shared<CRecordingObject>();
        // Names are matched exactly and in case, so unknown text, a wrong case or a bare number
        // leaves the earlier mode 4 untouched.
        object->SetLayerMode(4);
        ApplyLayerProperties(object, {{"layermode", value}});
        EXPECT_EQ(4, object->GetLayerMode()) << value;
    }
}

TEST(LayerProperties, PercentToFixedKeepsItsResultsForNegativeAndExtremeValues)
{
    const struct {
        int32_t percent;
        int32_t fixed;
    } cases[] = {
        {100, 0x10000},     {150, 0x18000},     {33, 21626},        {-50, -32768},
        {-150, -98304},     {-100, -65536},     {0, 0},             {1, 655},
        {-1, -655},         {INT_MAX, -1374390191}, {INT_MIN, 1374389535},
    };
    // Division truncates toward zero: 1 gives 655 and -1 gives -655. For INT_MAX and INT_MIN the
    // table holds the exact numbers the function returns, so any change to its arithmetic shows.
    for (const auto& c : cases)
        EXPECT_EQ(c.fixed, PercentToFixed(c.percent)) << c.percent;
}

} // namespace
} // namespace vordane
