// Click-wait glyphs: which layer shows at which wait, homing glyphs lent to the message layer,
// the indicator of the automatic mode, and the stored form of the glyph and indicator records.
#include "tests/engine_text/TextTagFixture.h"

#include "classes/common/archive/CMemory.h"
#include "classes/common/archive/CSerializer.h"
#include "classes/common/graphics/CLayerSet.h"
#include "classes/common/layer/CVordaneLayer.h"
#include "classes/common/text_layer/CLinkableTextLayer.h"
#include "classes/native/stage/CStage.h"

namespace vordane::texttest {

namespace {

// Fill colours of the glyph layers g and p; the pixel checks compare against the inks the blend
// lands on black, not against these values.
constexpr uint32_t kGlyphRed = 0xFF0000;
constexpr uint32_t kGlyphBlue = 0x0000FF;
// The glyph layers as the software blend lands them on black.
constexpr uint32_t kBlueInk = 0x0000FE;

// Whether any line or block of the layer's page holds a click-wait glyph.
bool HoldsGlyph(const CTextLayer& layer)
{
    // Checks each line's own glyph first, then the glyph of every block in that line. An empty
    // page returns false.
    for (const auto& line : layer.GetLines()) {
        if (line->GetGlyph()) {
            return true;
        }
        for (const auto& block : line->GetBlocks()) {
            if (block->GetGlyph()) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

// The fixture keeps the two glyph layers so tests can check their visibility and compare them, by
// identity, with what FindChild returns once a homing glyph has moved between parents.
class ClickGlyphTest : public TextTagTest {
protected:
    // Boots the script, puts the glyph layers g (red) and p (blue) into the layer tree, and
    // runs up to the first wait and the frame that first examines it.
    void StartWithGlyphs(const std::string& script)
    {
        Start(script, false);
        // Both layers are 8 x 8 and sit 20 pixels apart on one row. A probe at (300, 200) or (320,
        // 200) therefore hits only the top-left pixel of g or p.
        m_click = AddImageLayer("g", 300, 200, 8, 8, kGlyphRed);
        m_pageEnd = AddImageLayer("p", 320, 200, 8, 8, kGlyphBlue);
        Frame();
        Frame();
    }

    // A click, up to the next wait and the frame that first examines it.
    void Next()
    {
        Click();
        Frame();
    }

    // Set by each StartWithGlyphs call, so they always refer to the layers of the current engine
    // run.
    std::shared_ptr<CLayerSet> m_click;
    std::shared_ptr<CLayerSet> m_pageEnd;
};

TEST_F(ClickGlyphTest, PageEndGlyphShowsBeforeAPageEndAndTheClickGlyphElsewhere)
{
    // Trace: the first wait follows A and is followed by I, so g shows. The second wait is
    // followed by [rp], a page end, so p shows. The third wait is followed by nothing, so g shows
    // again. The fourth click ends the script.
    StartWithGlyphs("[glyph layer=g rplayer=p]\n" SJIS_A "\n@\n" SJIS_I "\n@\n[rp]\n" SJIS_U "\n@\n");
    EXPECT_EQ("g", m_engine->GetShownGlyph());
    EXPECT_TRUE(m_click->IsVisible());
    EXPECT_FALSE(m_pageEnd->IsVisible());
    // g is visible and p is hidden, so g's corner carries red ink and p's corner stays black.
    EXPECT_EQ(kRedInk, Pixel(300, 200));
    EXPECT_EQ(kBlack, Pixel(320, 200));

    Next();
    EXPECT_EQ("p", m_engine->GetShownGlyph());
    EXPECT_FALSE(m_click->IsVisible());
    EXPECT_TRUE(m_pageEnd->IsVisible());
    EXPECT_EQ(kBlueInk, Pixel(320, 200));

    // The last wait ends the script: there is no next block to be a page end.
    Next();
    // An ASSERT, so the glyph checks below never run against a status other than a click wait.
    ASSERT_EQ(CVordane::STATUS_CLICK_WAIT, m_engine->GetStatus());
    EXPECT_EQ("g", m_engine->GetShownGlyph());
    EXPECT_TRUE(m_click->IsVisible());
    EXPECT_FALSE(m_pageEnd->IsVisible());

    Next();
    EXPECT_EQ(CVordane::STATUS_EXIT, m_engine->GetStatus());
    // Once the script has exited, no glyph is reported and the click glyph is hidden again.
    EXPECT_EQ("", m_engine->GetShownGlyph());
    EXPECT_FALSE(m_click->IsVisible());
}

TEST_F(ClickGlyphTest, OverflowWaitShowsThePageEndGlyph)
{
    // Each square is 24 pixels wide, so a 48 x 24 area holds two squares on its single line. The
    // third square overflows, and the wait for that overflow comes before the explicit @ and shows
    // p. After the click the rest reaches @, which shows g.
    StartWithGlyphs("[font width=48 height=24]\n[glyph layer=g rplayer=p]\n" SJIS_A SJIS_I SJIS_U "\n@\n");
    ASSERT_EQ(CVordane::STATUS_CLICK_WAIT, m_engine->GetStatus());
    EXPECT_EQ("p", m_engine->GetShownGlyph());
    Next();
    EXPECT_EQ("g", m_engine->GetShownGlyph());
}

// Each row runs one tag string and then reads back the glyph record it left. Row 1: without
// rplayer, the page-end layer and point copy the click glyph's (g at 3, 4). Row 2: rpleft moves
// only the page-end point, to (5, 0). Row 3: a bare [glyph] turns both glyphs off but keeps the
// names and homing. Row 4: only rplayer is given, so only the page-end glyph stays on. Row 5:
// homing=0 clears homing again.
TEST_F(ClickGlyphTest, GlyphSettingsFollowTheirParameters)
{
    struct Case {
        const char* tags;
        bool hasGlyph;
        const char* glyph;
        bool hasPageEnd;
        const char* pageEnd;
        CPoint point;
        CPoint pageEndPoint;
        bool homing;
    };
    const Case cases[] = {
        {"[glyph layer=g left=3 top=4]", true, "g", true, "g", {3, 4}, {3, 4}, false},
        {"[glyph layer=g rplayer=p rpleft=5 homing=1]", true, "g", true, "p", {0, 0}, {5, 0}, true},
        // Without layer the click glyph is off, and so is the page-end glyph without rplayer.
        {"[glyph layer=g homing=1][glyph]", false, "g", false, "g", {0, 0}, {0, 0}, true},
        {"[glyph layer=g][glyph rplayer=p]", false, "g", true, "p", {0, 0}, {0, 0}, false},
        {"[glyph layer=g homing=1][glyph layer=g homing=0]", true, "g", true, "g", {0, 0}, {0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tags);
        // [stop] leaves the engine at rest right after the tags, so the record holds exactly what
        // they set.
        StartWithGlyphs(std::string(c.tags) + "\n[stop]\n");
        const CVordane::CGlyphInfo& glyph = m_engine->GetGlyphInfos()[""];
        EXPECT_EQ(c.hasGlyph, glyph.m_hasGlyph);
        EXPECT_EQ(c.glyph, glyph.m_glyphLayer);
        EXPECT_EQ(c.hasPageEnd, glyph.m_hasPageEndGlyph);
        EXPECT_EQ(c.pageEnd, glyph.m_pageEndGlyphLayer);
        EXPECT_EQ(c.point.GetX(), glyph.m_glyphPoint.GetX());
        EXPECT_EQ(c.point.GetY(), glyph.m_glyphPoint.GetY());
        EXPECT_EQ(c.pageEndPoint.GetX(), glyph.m_pageEndGlyphPoint.GetX());
        EXPECT_EQ(c.pageEndPoint.GetY(), glyph.m_pageEndGlyphPoint.GetY());
        EXPECT_EQ(c.homing, glyph.m_homing);
        // Every layer the tag names is hidden until a wait shows it.
        EXPECT_FALSE(m_click->IsVisible());
        // Ends this run, so the next row boots a new engine instead of stacking tags onto this
        // one.
        m_engine.reset();
    }
}

TEST_F(ClickGlyphTest, HomingGlyphFollowsTheTextEndAndGoesBackToItsPlace)
{
    // Two 24-pixel squares end at x 47, so the glyph's corner lands at 48 + 2 = 50 and 0 + 3 = 3.
    // Being 8 x 8, it covers 50..57 and 3..10. That is why (49, 3) and (50, 2) stay black, and its
    // home at (300, 200) is empty because the layer has left the root.
    StartWithGlyphs("[glyph layer=g homing=1 left=2 top=3]\n" SJIS_A SJIS_I "\n@\n[stop]\n");
    CStage& stage = Stage();
    EXPECT_EQ(nullptr, stage.m_rootLayer->FindChild("g"));
    EXPECT_EQ(m_click, m_engine->GetGlyphHolder()->FindChild(""));
    EXPECT_TRUE(HoldsGlyph(MessageLayer()));
    // Right of the last square (which ends at x 47), offset by (2, 3).
    EXPECT_EQ(kRedInk, Pixel(50, 3));
    EXPECT_EQ(kRedInk, Pixel(57, 10));
    EXPECT_EQ(kBlack, Pixel(49, 3));
    EXPECT_EQ(kBlack, Pixel(50, 2));
    EXPECT_EQ(kBlack, Pixel(300, 200));

    // At [stop] the lent glyph goes back under the root by its name and is hidden. The holder is
    // left empty and no line or block of the page keeps the glyph.
    Next();
    ASSERT_EQ(CVordane::STATUS_STOP, m_engine->GetStatus());
    EXPECT_EQ(m_click, stage.m_rootLayer->FindChild("g"));
    EXPECT_FALSE(m_click->IsVisible());
    EXPECT_EQ(nullptr, m_engine->GetGlyphHolder()->FindChild(""));
    EXPECT_FALSE(HoldsGlyph(MessageLayer()));
}

TEST_F(ClickGlyphTest, HomingGlyphWithoutItsLayerDoesNotStopLaterGlyphs)
{
    // The first [glyph] names a layer that does not exist, so its wait lends nothing. The second
    // [glyph] must still lend g at the next wait.
    StartWithGlyphs("[glyph layer=missing homing=1]\n" SJIS_A "\n@\n[glyph layer=g homing=1]\n" SJIS_I "\n@\n[stop]\n");
    ASSERT_EQ(CVordane::STATUS_CLICK_WAIT, m_engine->GetStatus());
    EXPECT_FALSE(HoldsGlyph(MessageLayer()));
    Next();
    ASSERT_EQ(CVordane::STATUS_CLICK_WAIT, m_engine->GetStatus());
    EXPECT_EQ("g", m_engine->GetShownGlyph());
    EXPECT_EQ(m_click, m_engine->GetGlyphHolder()->FindChild(""));
    EXPECT_TRUE(HoldsGlyph(MessageLayer()));
}

TEST_F(ClickGlyphTest, WaitWithInputShowsNoGlyphUntilTheNextClickWait)
{
    // A timed wait that input can end reports a click wait, yet it shows no glyph, even after an
    // extra frame. Only the later @ shows g.
    StartWithGlyphs("[glyph layer=g]\n[wait input=1 time=100000]\n@\n");
    ASSERT_EQ(CVordane::STATUS_CLICK_WAIT, m_engine->GetStatus());
    Frame();
    EXPECT_EQ("", m_engine->GetShownGlyph());
    EXPECT_FALSE(m_click->IsVisible());
    Next();
    ASSERT_EQ(CVordane::STATUS_CLICK_WAIT, m_engine->GetStatus());
    EXPECT_TRUE(m_click->IsVisible());
}

TEST_F(ClickGlyphTest, HomingGlyphReturnsFromTheLayerItWasLentToAfterALayerChange)
{
    StartWithGlyphs("[glyph layer=g homing=1]\n" SJIS_A "\n@\n");
    // Kept so the test can check that this layer, not merely the current one, has lost the glyph
    // after the switch.
    const std::shared_ptr<CLinkableTextLayer> first = Stage().m_currentMessageLayer;
    ASSERT_TRUE(HoldsGlyph(*first));

    // An event during the wait switches the message layer.
    CScriptBlock event("event");
    // The event block's params name the handler and its target. Here they ask for the message
    // layer to change to "other".
    event.GetParams()["handler"] = "chgmsg";
    event.GetParams()["id"] = "other";
    ASSERT_FALSE(m_engine->RunEventBlock(event));
    // One frame lets the switch take effect. After it the wait must still be on, and the glyph
    // must have gone back to the root hidden rather than staying on the old layer.
    Frame();
    ASSERT_EQ("other", m_engine->GetMessageLayerName());
    ASSERT_EQ(CVordane::STATUS_CLICK_WAIT, m_engine->GetStatus());
    EXPECT_FALSE(HoldsGlyph(*first));
    EXPECT_EQ(m_click, Stage().m_rootLayer->FindChild("g"));
    EXPECT_FALSE(m_click->IsVisible());
    EXPECT_EQ(nullptr, m_engine->GetGlyphHolder()->FindChild(""));
}

TEST_F(ClickGlyphTest, AutoModeIndicatorShowsWhileTheModeIsOn)
{
    struct Case {
        bool enabled;
        bool visibleWhileOn;
    };
    // An enabled indicator appears while the mode is on. A disabled one stays hidden.
    for (const Case c : {Case{true, true}, Case{false, false}}) {
        SCOPED_TRACE(c.enabled);
        StartWithGlyphs("[stop]\n");
        // The indicator is added and hidden after boot, so only SetAutoMode can make it visible.
        const std::shared_ptr<CLayerSet> icon = AddImageLayer("auto", 0, 0, 4, 4, kGlyphRed);
        icon->SetVisible(false);
        CVordane::CIconInfo& info = m_engine->GetAutoModeIcons()[""];
        info.m_enabled = c.enabled;
        info.m_layer = "auto";
        m_engine->SetAutoMode(true, true);
        EXPECT_EQ(c.visibleWhileOn, icon->IsVisible());
        // Switching off hides the named layer, enabled or not.
        icon->SetVisible(true);
        m_engine->SetAutoMode(false, true);
        EXPECT_FALSE(icon->IsVisible());
        m_engine.reset();
    }
}

// ---- Stored records ------------------------------------------------------------------------

namespace {

// Saves into a new archive and returns that archive's buffer.
std::shared_ptr<CMemory> Store(ISerializable& record)
{
    CSerializer archive;
    record.Save(&archive);
    return archive.GetBuffer();
}

// Load runs only when Open returns zero. A buffer that fails to open leaves every field of the
// record as it was.
void LoadFrom(ISerializable& record, const std::shared_ptr<CMemory>& bytes)
{
    CSerializer archive;
    if (!archive.Open(bytes)) {
        record.Load(&archive);
    }
}

// None of the values is a default. A negative x and a y of 1 << 30 check that coordinates keep
// their sign and full width through the archive.
CVordane::CGlyphInfo SampleGlyph()
{
    CVordane::CGlyphInfo glyph;
    glyph.m_homing = true;
    glyph.m_hasGlyph = true;
    glyph.m_hasPageEndGlyph = true;
    glyph.m_glyphLayer = "ui.glyph";
    glyph.m_pageEndGlyphLayer = "ui.page";
    glyph.m_glyphPoint = CPoint(-7, 1 << 30);
    glyph.m_pageEndGlyphPoint = CPoint(9, -11);
    return glyph;
}

} // namespace

TEST(GlyphRecordTest, GlyphAndIconRecordsComeBackAsStored)
{
    CVordane::CGlyphInfo glyph = SampleGlyph();
    CVordane::CGlyphInfo glyphBack;
    LoadFrom(glyphBack, Store(glyph));
    EXPECT_TRUE(glyphBack.m_homing);
    EXPECT_TRUE(glyphBack.m_hasGlyph);
    EXPECT_TRUE(glyphBack.m_hasPageEndGlyph);
    EXPECT_EQ("ui.glyph", glyphBack.m_glyphLayer);
    EXPECT_EQ("ui.page", glyphBack.m_pageEndGlyphLayer);
    EXPECT_EQ(-7, glyphBack.m_glyphPoint.GetX());
    EXPECT_EQ(1 << 30, glyphBack.m_glyphPoint.GetY());
    EXPECT_EQ(9, glyphBack.m_pageEndGlyphPoint.GetX());
    EXPECT_EQ(-11, glyphBack.m_pageEndGlyphPoint.GetY());

    CVordane::CIconInfo icon;
    icon.m_enabled = true;
    icon.m_layer = "ui.auto";
    CVordane::CIconInfo iconBack;
    LoadFrom(iconBack, Store(icon));
    EXPECT_TRUE(iconBack.m_enabled);
    EXPECT_EQ("ui.auto", iconBack.m_layer);
}

TEST(GlyphRecordTest, FieldsMissingFromTheArchiveKeepTheirValues)
{
    CSerializer archive;
    // A hand-built archive holding only a bool and a string. The load takes them as homing and the
    // click glyph's name, so the stored record begins with those two fields. Every later field
    // keeps the sample's value.
    archive.Write(true, 1);
    archive.WriteString("only", 4);
    CVordane::CGlyphInfo glyph = SampleGlyph();
    // Cleared first, so that a true after the load can only come from the archive.
    glyph.m_homing = false;
    LoadFrom(glyph, archive.GetBuffer());
    EXPECT_TRUE(glyph.m_homing);
    EXPECT_EQ("only", glyph.m_glyphLayer);
    EXPECT_EQ("ui.page", glyph.m_pageEndGlyphLayer);
    EXPECT_EQ(-7, glyph.m_glyphPoint.GetX());
    EXPECT_EQ(-11, glyph.m_pageEndGlyphPoint.GetY());
}

TEST(GlyphRecordTest, CutAndDamagedRecordsLoadOnlyWhatIsWhole)
{
    CVordane::CGlyphInfo sample = SampleGlyph();
    const std::shared_ptr<CMemory> stored = Store(sample);
    ASSERT_TRUE(stored);
    // A plain copy of the stored bytes, from which every prefix and damaged variant below is
    // built.
    const std::vector<uint8_t> bytes(stored->GetData(), stored->GetData() + stored->size);
    CVordane::CGlyphInfo before;
    before.m_glyphLayer = "before";
    before.m_pageEndGlyphLayer = "before";
    const auto load = [&before](const std::vector<uint8_t>& input) {
        // Every load starts from the same record with "before" names and default points. A
        // coordinate of 0 therefore means the field was left untouched.
        CVordane::CGlyphInfo glyph = before;
        LoadFrom(glyph, std::make_shared<CMemory>(input.data(), static_cast<int32_t>(input.size())));
        return glyph;
    };

    // A record cut short: every field is the stored one or untouched, never something else.
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        SCOPED_TRACE(length);
        const CVordane::CGlyphInfo glyph =
            load(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length)));
        EXPECT_TRUE(glyph.m_glyphLayer == "before" || glyph.m_glyphLayer == sample.m_glyphLayer);
        EXPECT_TRUE(glyph.m_pageEndGlyphLayer == "before" || glyph.m_pageEndGlyphLayer == sample.m_pageEndGlyphLayer);
        EXPECT_TRUE(glyph.m_glyphPoint.GetY() == 0 || glyph.m_glyphPoint.GetY() == sample.m_glyphPoint.GetY());
        EXPECT_TRUE(glyph.m_pageEndGlyphPoint.GetY() == 0 ||
                    glyph.m_pageEndGlyphPoint.GetY() == sample.m_pageEndGlyphPoint.GetY());
    }
    // Any byte damaged: the load ends, and a name never holds more than the record's bytes.
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        // At each byte, three masks: the lowest bit, the highest bit, and all bits.
        for (const uint8_t flip : {uint8_t(0x01), uint8_t(0x80), uint8_t(0xFF)}) {
            std::vector<uint8_t> damaged = bytes;
            damaged[at] ^= flip;
            const CVordane::CGlyphInfo glyph = load(damaged);
            // A damaged length must never yield a name longer than the record itself.
            EXPECT_LE(glyph.m_glyphLayer.size(), bytes.size());
            EXPECT_LE(glyph.m_pageEndGlyphLayer.size(), bytes.size());
        }
    }
}

} // namespace vordane::texttest
