/*
 * Checks the process-wide store of named values: one instance until it is released, one value per
 * name of type bool, int, string or string map, empty values for absent names, and inverted TryGet
 * results. TearDown releases the instance, so each test starts from an empty store.
 */
#include "classes/common/settings/CDynamicVariables.h"

#include <gtest/gtest.h>

#include <any>

using vordane::CDynamicVariables;

namespace {

class CDynamicVariablesTest : public ::testing::Test {
protected:
    // Releasing after every test keeps values set by one test from reaching the next.
    void TearDown() override { CDynamicVariables::ReleaseInstance(); }
};

TEST_F(CDynamicVariablesTest, OneInstanceUntilReleased)
{
    CDynamicVariables* store = CDynamicVariables::GetInstance();
    EXPECT_EQ(CDynamicVariables::GetInstance(), store);
    store->SetInt("x", 5);
    CDynamicVariables::ReleaseInstance();
    CDynamicVariables::ReleaseInstance();  // nothing to release: harmless
    // The instance made after the release holds none of the old values, so "x" reads 0.
    EXPECT_EQ(CDynamicVariables::GetInstance()->GetInt("x"), 0);
}

TEST_F(CDynamicVariablesTest, StoresEachTypeAndGivesEmptyValuesForAbsentNames)
{
    CDynamicVariables* store = CDynamicVariables::GetInstance();
    store->SetBool("b", true);
    store->SetInt("i", -7);
    store->SetString("s", "text");
    store->SetStringMap("m", {{"fsr", ""}, {"0", "a b"}});

    EXPECT_TRUE(store->GetBool("b"));
    EXPECT_EQ(store->GetInt("i"), -7);
    EXPECT_EQ(store->GetString("s"), "text");
    // The map compares equal though its pairs were given in another order.
    EXPECT_EQ(store->GetStringMap("m"), (CDynamicVariables::StringMap{{"0", "a b"}, {"fsr", ""}}));

    EXPECT_FALSE(store->GetBool("absent"));
    EXPECT_EQ(store->GetInt("absent"), 0);
    EXPECT_EQ(store->GetString("absent"), "");
    EXPECT_TRUE(store->GetStringMap("absent").empty());
    // Names are exact: case matters.
    EXPECT_EQ(store->GetString("S"), "");
}

// TryGet returns true when the name is absent and leaves the output as it was. When the name is
// present it returns false and writes the value, even an empty string.
TEST_F(CDynamicVariablesTest, TryGetIsTrueWhenAbsentAndLeavesTheOutputAlone)
{
    CDynamicVariables* store = CDynamicVariables::GetInstance();
    bool flag = true;
    std::string text = "kept";
    EXPECT_TRUE(store->TryGetBool("OpenGLES2Capable", flag));
    EXPECT_TRUE(store->TryGetString("missing", text));
    EXPECT_TRUE(flag);
    EXPECT_EQ(text, "kept");

    store->SetBool("OpenGLES2Capable", false);
    store->SetString("present", "");
    EXPECT_FALSE(store->TryGetBool("OpenGLES2Capable", flag));
    EXPECT_FALSE(store->TryGetString("present", text));
    EXPECT_FALSE(flag);
    EXPECT_EQ(text, "");
}

// A second Set under the same name replaces both the value and its type.
TEST_F(CDynamicVariablesTest, SettingReplacesValueAndType)
{
    CDynamicVariables* store = CDynamicVariables::GetInstance();
    store->SetInt("v", 1);
    store->SetString("v", "now text");
    EXPECT_EQ(store->GetString("v"), "now text");
    // Reading with another type than the stored one is a programming error.
    EXPECT_THROW(store->GetInt("v"), std::bad_any_cast);
}

} // namespace
