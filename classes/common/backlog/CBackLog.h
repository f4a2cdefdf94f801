#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/geometry/geometries/box.hpp>

#include "classes/common/archive/ISerializable.h"
#include "classes/common/backlog/IBackLogHost.h"
#include "classes/common/graphics/CDisplayObject.h"
#include "classes/common/graphics/PixelOperations.h"
#include "classes/common/memory/CKeptCharge.h"
#include "classes/common/script/CScriptBlock.h"
#include "classes/common/text_layer/CFontProperty.h"
#include "classes/common/text_layer/CLinkableTextLayer.h"

namespace vordane {

// The pages the reader has read, kept as the text tags that printed them with the fonts in
// force when each page began, so that a page is shown again by replaying its tags into a text
// layer. Two views: the page view steps through the pages one at a time in a message layer,
// each change animated by four lists of character tweens; the scroll view is the back log
// itself placed in the layer tree, stacking every page vertically and keeping text layers only
// for the pages that meet the screen while the scenario scrolls it by its y.
class CBackLog : public CDisplayObject, public ISerializable {
public:
    typedef boost::geometry::model::box<FloatPoint> FloatBox;
    typedef std::deque<CFontProperty> FontState;
    typedef std::vector<CScriptBlock> TagList;
    typedef std::vector<CTextLayer::CTweenInfo> TweenList;

    // Pages beyond this many make AddPage drop the oldest, so one more than this is kept.
    static constexpr std::size_t kPageLimit = 100;

    // One page: the area its text covers, with its top-left corner at (0, 0).
    class CPage : public ISerializable {
    public:
        CPage();
        ~CPage() override;

        // Fields 0 to 3 the box (min x, min y, max x, max y as floats), 4 the annotation. A
        // missing or unusable coordinate (not finite) reads as 0, and coordinates are kept
        // within +-kCoordinateLimit, so a page's height is always a usable integer.
        void Save(CSerializer* archive) override;
        void Load(CSerializer* archive) override;

        // max y - min y + 1, truncated; never negative.
        int32_t GetHeight() const;

        FloatBox m_box;
        // The box moved down to the page's place in the scroll view.
        FloatBox m_placedBox;
        std::string m_annotation;
        // Shows the page in the scroll view while it is displayed there.
        std::shared_ptr<CLinkableTextLayer> m_layer;
        int32_t m_y;
        // What the records of a save's blocks on the page held (CKeptCharge), held while the page
        // is kept; not stored.
        std::vector<CKeptCharge> m_charges;
    };

    static constexpr float kCoordinateLimit = 1.0e6f;

    // The template of the scroll view's page layers is a copy of the current message layer
    // (none without one).
    CBackLog(IBackLogHost& host, const std::shared_ptr<CLinkableTextLayer>& currentMessageLayer);
    ~CBackLog() override;
    CBackLog(const CBackLog&) = delete;
    CBackLog& operator=(const CBackLog&) = delete;

    // Field 7 the pages, 1 the font states, 2 the tag lists, 3 to 6 the tween lists
    // "backlog_down_in", "backlog_down_out", "backlog_up_in", "backlog_up_out".
    void Save(CSerializer* archive) override;
    // A present field replaces its contents, an absent one keeps them. Damaged data, or pages,
    // font states and tag lists of different lengths, change nothing and mark the load damaged.
    void Load(CSerializer* archive) override;
    bool IsLoadDamaged() const { return m_loadDamaged; }
    // Whether Load refuses a tween list longer than play makes (a stranger's slot), which counts
    // as damage too; on by default.
    void SetBoundTweenLists(bool bound) { m_boundTweenLists = bound; }
    // Whether the last Load refused such a list: its reader names that bound rather than damage.
    bool IsLoadPastTweenBound() const { return m_loadPastTweenBound; }
    // Moves the stored pages and tween lists of another back log (one read aside) into this one.
    void TakeContents(CBackLog& other);
    // Drops from every page's tag list the blocks for which refused is true; the pages stay.
    void DropTags(const std::function<bool(const CScriptBlock&)>& refused);

    // A page that [rp] ends: its text's box in the layer, the page-start font stack, the blocks
    // recorded on the page with what they are charged (CKeptCharge), which the page holds on.
    // Nothing for a page without a "print" block.
    void AddPage(CTextLayer* layer, const FontState& startFonts, TagList blocks, bool includeFont,
                 const std::string& annotation, std::vector<CKeptCharge> charges = {});
    // Drops every page; a view that shows pages lets them go.
    void Clear();
    const std::deque<CPage>& GetPages() const { return m_pages; }
    const std::deque<FontState>& GetFontStates() const { return m_fontStates; }
    const std::deque<TagList>& GetTagLists() const { return m_tagLists; }
    int32_t GetDisplayedPageMin() const { return m_firstDisplayed; }
    int32_t GetDisplayedPageMax() const { return m_lastDisplayed; }
    int32_t GetScrollMax() const { return m_scrollMax; }
    void SetMarginTop(int32_t margin) { m_marginTop = margin; }
    void SetMarginMiddle(int32_t margin) { m_marginMiddle = margin; }
    void SetMarginBottom(int32_t margin) { m_marginBottom = margin; }
    // (false, false) "backlog_down_in", (false, true) "backlog_down_out", (true, false)
    // "backlog_up_in", (true, true) "backlog_up_out".
    TweenList& GetTweenList(bool up, bool out);
    // The scroll view's page layers follow the game's character set.
    void SetCharset(int32_t kind);
    const std::shared_ptr<CLinkableTextLayer>& GetTemplateLayer() const { return m_templateLayer; }
    const std::shared_ptr<CLinkableTextLayer>& GetDisplayLayer() const { return m_displayLayer; }

    // Page view: shows the newest page in the layer. TRUE (nothing changes) without a layer or
    // without pages.
    bool Open(const std::shared_ptr<CLinkableTextLayer>& displayLayer);
    // Page view: one page older, else one newer. TRUE when the view cannot go on: no display
    // layer, or newer asked at the newest page.
    bool Scroll(bool older, bool newer);
    // Ends either view.
    void Close();
    // Before the scroll view is placed: forgets what it displayed. TRUE (and no change) when
    // there are no pages.
    bool ResetView();
    // Prints one page into the layer; in the scroll view every font keeps its text at the top.
    void ReplayPage(const std::shared_ptr<CLinkableTextLayer>& layer, const FontState& fonts, const TagList& tags,
                    bool scrollView);
    // A voice link's click: the voice is heard again and the layer's links work again.
    void PlayVoice(const CScriptBlock& voice, const std::weak_ptr<CLinkableTextLayer>& layer);
    static void PlayVoiceIn(IBackLogHost& host, const CScriptBlock& voice,
                            const std::weak_ptr<CLinkableTextLayer>& layer);

    // The scroll view.
    void UpdateSelf(const CMatrix2D& world, float opacity, int32_t dirtyFlags) override;
    void DrawSelf(const CMatrix2D& world, float opacity, int32_t dirtyFlags) override;
    // Kept between the scroll max (newest page at the bottom) and 0 (oldest at the top); no
    // change while the content is not taller than the view.
    void SetY(int32_t y) override;

private:
    // Stacks the pages from the oldest down; returns the content height.
    int64_t LayOut();
    void ShowPage(std::size_t index);
    void HidePage(std::size_t index);
    // Releases every page layer and forgets the displayed range.
    void ForgetDisplayed();
    bool IsDisplayedRangeValid() const;

    IBackLogHost& m_host;
    std::shared_ptr<CLinkableTextLayer> m_templateLayer;
    std::deque<CPage> m_pages;
    std::deque<FontState> m_fontStates;
    std::deque<TagList> m_tagLists;
    int32_t m_marginTop;
    int32_t m_marginMiddle;
    int32_t m_marginBottom;
    int32_t m_firstDisplayed;
    int32_t m_lastDisplayed;
    int32_t m_scrollMax;
    std::shared_ptr<CLinkableTextLayer> m_displayLayer;
    TweenList m_downIn;
    TweenList m_downOut;
    TweenList m_upIn;
    TweenList m_upOut;
    bool m_loadDamaged;
    bool m_boundTweenLists = true;
    bool m_loadPastTweenBound = false;
};

} // namespace vordane
