#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "classes/common/graphics/CDisplayObject.h"
#include "classes/common/graphics/ILayer.h"
#include "classes/common/graphics/ILayerFactory.h"
#include "classes/common/memory/CMemoryBudget.h"
#include "classes/common/memory/CWorkBudget.h"

namespace vordane {

class CFontRenderer;

// One page of printed text as a tree of display objects: the layer has lines, a line has
// blocks (the units of line breaking), a block has body and ruby characters, and a character
// shows one glyph cell through an image layer of its own. Every level can be moved, faded,
// scaled and turned on its own, which is what the character tweens work on.
class CTextLayer : public CDisplayObject {
public:
    // How text printed into a layer looks and where it goes. New blocks and characters copy what
    // they need when they are made; the area, alignment and pivot fields are read at every layout.
    class CProperty {
    public:
        enum ALIGN : int32_t {
            ALIGN_LEFT = 0,
            ALIGN_CENTER = 1,
            ALIGN_RIGHT = 2,
            ALIGN_EQUALIZE = 3,  // blocks spread over the whole width
        };
        enum STYLE : uint32_t {
            STYLE_SINGLE = 0x01,
            STYLE_SHADOW = 0x02,
            STYLE_OUTLINE = 0x04,
            STYLE_BOLD = 0x08,
            STYLE_ITALIC = 0x10,
            STYLE_UNDERLINE = 0x20,
            STYLE_STRIKEOUT = 0x40,
        };

        // The default face name, in Shift_JIS as scripts and saved data have always carried it.
        static const char* const DEFAULT_FACE;
        // The same name in the bytes of a character set (kinds as in MultiByte.h): a UTF-8
        // game's scripts, saves and queries carry it in UTF-8.
        static const char* DefaultFace(int32_t charset);

        CProperty();
        // The defaults, the faces named in the character set's bytes.
        explicit CProperty(int32_t charset);

        int32_t left;
        int32_t top;
        int32_t width;
        int32_t height;
        int32_t entireanchorx;
        int32_t entireanchory;
        bool anchorcenter;
        int32_t entirealpha;
        int32_t entirexscale;
        int32_t entireyscale;
        int32_t entirerotate;
        int32_t layermode;
        bool visible;
        int32_t alpha;
        int32_t xscale;
        int32_t yscale;
        int32_t rotate;
        std::string face;
        std::string rubyface;
        uint8_t size;
        uint8_t rubysize;
        int32_t spacetop;
        int32_t spacemiddle;
        int32_t spacebottom;
        int32_t kerning;
        int32_t rubykerning;
        uint32_t color;
        uint32_t shadowcolor;
        uint32_t outlinecolor;
        ALIGN align;
        uint32_t style;
        bool vertical;
        bool hung;
    };

    // One character animation, applied to every character (or block) of the text it is started on.
    class CTweenInfo {
    public:
        enum PARAM : int32_t {
            PARAM_X = 0,
            PARAM_Y = 1,
            PARAM_ALPHA = 2,
            PARAM_XSCALE = 3,
            PARAM_YSCALE = 4,
            PARAM_ROTATE = 5,
            PARAM_NONE = 6,
        };
        static constexpr int32_t EASE_UNSET = 31;

        CTweenInfo();

        PARAM param;
        bool entire;       // one tween per block instead of per character
        int32_t ease;      // easing kind; EASE_UNSET runs linear
        int32_t diff;      // offset from the character's own value
        uint32_t time;     // duration in milliseconds
        uint32_t delay;    // milliseconds per position in the text
        bool randomdelay;  // positions dealt in a random order
        int32_t yoyo;
        bool out;          // false: from value + diff to value; true: from value to value + diff
    };

    // What a character or a block is to the character tweens that write into it: it stops them
    // when it is deleted, whatever deletes it (a page end, a dropped block, the layer going), so
    // that no tween outlives the object its setter points at.
    class CTweenTarget {
    public:
        CTweenTarget(const CTweenTarget&) = delete;
        CTweenTarget& operator=(const CTweenTarget&) = delete;

        // A tween whose setter writes into this object. Tweens that have ended are forgotten
        // here, so the list holds about as many ids as there are tweens running; it is swept
        // when it has doubled since the last sweep, so each id costs the same however many a
        // character holds.
        void HoldTween(int32_t id);
        const std::vector<int32_t>& GetHeldTweens() const { return m_heldTweens; }

    protected:
        CTweenTarget() = default;
        // Stops (never finishes) them: a finished tween would write into the object once more.
        ~CTweenTarget();

    private:
        std::vector<int32_t> m_heldTweens;
        std::size_t m_sweptCount = 0;
    };

    class COneLine : public CDisplayObject {
    public:
        class COneBlock : public CDisplayObject, public CTweenTarget {
        public:
            enum FLAG : int32_t {
                FLAG_HEAD = 1,    // may not begin a line
                FLAG_FOOT = 2,    // may not end a line
                FLAG_OPENER = 4,  // opens an indent
                FLAG_CLOSER = 8,  // closes the innermost indent
            };

            class COneChar : public CDisplayObject, public CTweenTarget {
            public:
                // Takes the layer's glyph for code in its current font and colours, and the next
                // sequence number.
                COneChar(CTextLayer* layer, uint16_t code, bool isRuby);
                ~COneChar() override;

                IDisplayObject* Clone(bool copyState) override;
                void CollectDirtyRegion(std::vector<FloatPolygon>& out, const CMatrix2D& parent,
                                        bool matrixIsFinal) override;
                void DrawSelf(const CMatrix2D& world, float opacity, int32_t dirtyFlags) override;

                // Back to the stored layout position and display values.
                virtual void ResetDisplay();
                virtual int32_t GetAdvance() const;

                int32_t GetSequence() const { return m_sequence; }
                int32_t GetPosX() const { return m_posX; }
                int32_t GetPosY() const { return m_posY; }
                void SetPos(int32_t x, int32_t y);
                const std::shared_ptr<ILayer>& GetGlyphLayer() const { return m_glyphLayer; }

            protected:
                COneChar();
                // Copies this character's fields and display state into a fresh one.
                void CopyCharTo(COneChar& copy) const;

                int32_t m_sequence;
                int32_t m_posX;
                int32_t m_posY;
                std::shared_ptr<ILayer> m_glyphLayer;
                int32_t m_advance;
                int32_t m_charAlpha;
                int32_t m_charXScale;
                int32_t m_charYScale;
                int32_t m_charRotate;

                friend class CTextLayer;
            };

            // Builds the block's characters and measures it.
            COneBlock(CTextLayer* layer, const std::string& text, const std::string& ruby);
            ~COneBlock() override;

            int32_t GetRight() const override;
            int32_t GetBottom() const override;
            int32_t GetWidth() const override;
            int32_t GetHeight() const override;
            IDisplayObject* Clone(bool copyState) override;
            void CollectDirtyRegion(std::vector<FloatPolygon>& out, const CMatrix2D& parent,
                                    bool matrixIsFinal) override;
            void UpdateSelf(const CMatrix2D& world, float opacity, int32_t dirtyFlags) override;
            void DrawSelf(const CMatrix2D& world, float opacity, int32_t dirtyFlags) override;

            virtual void ResetDisplay();
            virtual void StartTween(const CTweenInfo& info, std::deque<int32_t>& order,
                                    std::deque<float>& rubyOrder, std::unordered_set<int32_t>& ids);
            // Each object a tween of info is made for in this block, in the order StartTween makes
            // them, with its delay: the block itself for an entire tween, else each body and ruby
            // character with a glyph (one without takes its position all the same). The caller
            // puts the work budget the block was made under in force, as StartTween does.
            void VisitTweenTargets(const CTweenInfo& info, std::deque<int32_t>& order, std::deque<float>& rubyOrder,
                                   const std::function<void(IDisplayObject*, uint32_t)>& visit);
            // below: under the block (the start of the next line) rather than to its right.
            virtual void SetGlyph(const std::shared_ptr<IDisplayObject>& glyph, bool below);
            virtual int32_t GetFirstIndex() const;
            virtual int32_t GetLastIndex() const;

            // A tween of one display value of object, registered globally; 0 when param is not 0-5
            // or the work budget in force refuses a tween (the object then stays as it is).
            // A character or block given as object holds the tween and stops it when it goes.
            static int32_t CreateTween(IDisplayObject* object, int32_t param, int32_t ease, int32_t diff,
                                       uint32_t time, uint32_t delay, int32_t yoyo, bool out);
            // What CreateTween does before it makes the tween: the value read off the object now,
            // the work charged, an in-tween's start value set. TRUE when no tween is to be made
            // (param is not 0-5, or the work is refused), and nothing changed.
            static bool BeginTween(IDisplayObject* object, int32_t param, int32_t diff, bool out, int32_t& from,
                                   int32_t& to);
            // The display value param names (0-5); GetTweenValue is FALSE for any other param.
            static bool GetTweenValue(IDisplayObject* object, int32_t param, int32_t& value);
            static void SetTweenValue(IDisplayObject* object, int32_t param, int32_t value);

            int32_t GetFlags() const { return m_flags; }
            int32_t GetPosX() const { return m_posX; }
            int32_t GetPosY() const { return m_posY; }
            void SetPos(int32_t x, int32_t y);
            void SetWidth(int32_t width) { m_width = width; }
            bool IsIndent() const { return m_indent; }
            // The body text the block was made of (the base text under ruby).
            const std::string& GetText() const { return m_text; }
            const std::vector<std::unique_ptr<COneChar>>& GetBodyChars() const { return m_body; }
            const std::vector<std::unique_ptr<COneChar>>& GetRubyChars() const { return m_ruby; }
            const std::shared_ptr<IDisplayObject>& GetGlyph() const { return m_glyph; }

        protected:
            COneBlock();

            int32_t m_width;
            int32_t m_height;
            int32_t m_posX;
            int32_t m_posY;
            int32_t m_flags;
            std::vector<std::unique_ptr<COneChar>> m_body;
            std::vector<std::unique_ptr<COneChar>> m_ruby;
            int32_t m_entireAlpha;
            int32_t m_entireXScale;
            int32_t m_entireYScale;
            int32_t m_entireRotate;
            uint32_t m_style;
            std::shared_ptr<IDisplayObject> m_glyph;
            // An empty block that keeps wrapped lines under an indent opener.
            bool m_indent;
            std::string m_text;
            // The placement in which a pull or carry last moved the block down.
            uint64_t m_movedIn;
            // The block's characters, charged to the memory budget in force when it was made.
            CMemoryBudget::Charge m_charge;
            // The work budget in force when it was made, which pays for the tweens started on it.
            CWorkBudget::Owner m_work;

            friend class CTextLayer;
        };

        COneLine();
        ~COneLine() override;

        IDisplayObject* Clone(bool copyState) override;
        void CollectDirtyRegion(std::vector<FloatPolygon>& out, const CMatrix2D& parent,
                                bool matrixIsFinal) override;
        void UpdateSelf(const CMatrix2D& world, float opacity, int32_t dirtyFlags) override;
        void DrawSelf(const CMatrix2D& world, float opacity, int32_t dirtyFlags) override;

        // Anchors the line at the layer's text origin and every block at the common pivot, then
        // puts every block and character back to its layout values.
        virtual void ApplyProperty(const CProperty& property);
        virtual void StartTween(int32_t startIndex, const CTweenInfo& info, std::deque<int32_t>& order,
                                std::deque<float>& rubyOrder, std::unordered_set<int32_t>& ids);
        // Takes ownership.
        virtual void AddBlock(COneBlock* block);
        // Gives up ownership; null when the line is empty.
        virtual COneBlock* RemoveLastBlock();
        virtual void Align(const CProperty& property);
        virtual void SetGlyph(const std::shared_ptr<IDisplayObject>& glyph);

        int32_t GetLineWidth() const { return m_width; }
        int32_t GetLineHeight() const { return m_height; }
        const std::vector<std::unique_ptr<COneBlock>>& GetBlocks() const { return m_blocks; }
        const std::shared_ptr<IDisplayObject>& GetGlyph() const { return m_glyph; }

    protected:
        int32_t m_width;
        int32_t m_height;
        std::vector<std::unique_ptr<COneBlock>> m_blocks;
        std::shared_ptr<IDisplayObject> m_glyph;
        // The placement in which a pull or carry last took blocks from this line.
        uint64_t m_movedIn;

        friend class CTextLayer;
    };

    typedef COneLine::COneBlock COneBlock;
    typedef COneLine::COneBlock::COneChar COneChar;
    typedef std::unordered_set<std::string> CharSet;
    typedef std::unordered_map<std::string, std::string> IndentPairs;

    // Results of Print and AddText besides the printed count.
    static constexpr int32_t PRINT_TOO_WIDE = -1;
    static constexpr int32_t PRINT_OVERFLOW = -2;
    // The unit would take the memory budget in force (CMemoryBudget) past its bound.
    static constexpr int32_t PRINT_REFUSED = -3;
    // What a printed character takes with its glyph layer, some 1.4 KiB. A unit is charged this
    // for every byte of its text and ruby, which bounds its characters, before they are made.
    static constexpr uint64_t kCharBytes = 1536;
    // The longest list of character tweens the engine keeps: each entry is a tween for every
    // character, and honest games use a handful. [scetween] adds no entry past it, and a slot or
    // a back log that brings a longer list is damaged.
    static constexpr std::size_t kMaxTweenInfos = 64;

    CTextLayer(std::shared_ptr<CFontRenderer> fontRenderer, std::shared_ptr<ILayerFactory> layerFactory);
    ~CTextLayer() override;
    CTextLayer(const CTextLayer&) = delete;
    CTextLayer& operator=(const CTextLayer&) = delete;

    IDisplayObject* Clone(bool copyState) override;
    void CollectDirtyRegion(std::vector<FloatPolygon>& out, const CMatrix2D& parent,
                            bool matrixIsFinal) override;
    void UpdateSelf(const CMatrix2D& world, float opacity, int32_t dirtyFlags) override;
    void DrawSelf(const CMatrix2D& world, float opacity, int32_t dirtyFlags) override;

    // The widest of the lines printed so far.
    virtual int32_t GetTextWidth() const;
    // The top of the current line plus its height.
    virtual int32_t GetTextHeight() const;
    // 0 Shift_JIS, 1 EUC-JP, 2 UTF-8.
    virtual int32_t GetCharset() const;
    // Also reaches the font renderer and brings back the default prohibition sets of the kind.
    virtual void SetCharset(int32_t kind);
    // An empty set is replaced by the default of the current character set.
    virtual void SetProhibit(const CharSet& head, const CharSet& foot);
    virtual void ResetProhibit();
    // Indents already open stay open.
    virtual void SetIndent(const IndentPairs& pairs, bool nest);
    // Places a block, taking ownership; true when it has not been placed and is deleted: it would
    // pass the bottom of the text area, or it is wider than the area.
    virtual bool AddBlock(COneBlock* block);
    // Prints a zero-terminated text unit by unit. The printed count, or PRINT_TOO_WIDE /
    // PRINT_OVERFLOW / PRINT_REFUSED with *rest (when given) at the first unit that was not placed.
    virtual int32_t Print(const char* text, const char** rest);
    virtual int32_t Print(const char* text);
    // One unit: a body text with its ruby ("" for none). Results as Print.
    virtual int32_t AddText(const std::string& text, const std::string& ruby);
    virtual void NewLine();
    // The click-wait glyph after the last text, or none.
    virtual void SetGlyph(const std::shared_ptr<IDisplayObject>& glyph);
    // Ends the page; a non-empty list lets it leave with those out-tweens under the next page.
    virtual void Clear(const std::vector<CTweenInfo>& outTweens);
    virtual void Clear();
    // Appearance tweens on the text printed since the last call (continueFromLast) or on the page.
    virtual void StartTweens(const std::vector<CTweenInfo>& tweens, bool continueFromLast);
    // StartTweens and then FinishTweens, without making the tweens: every value the list animates
    // is left where the tween of it that would end last leaves it.
    virtual void SettleTweens(const std::vector<CTweenInfo>& tweens, bool continueFromLast);
    // What the list's tweens on the text printed from firstIndex up to endIndex leave when the page
    // was laid out anew while those of them at least runningFrom ms long (delay and passes) still
    // ran: a value whose tween that ends last is one of them is left where that tween leaves it,
    // any other where the layout puts it. Call it on the page as laid out; the tween start stays.
    virtual void SettleRunningTweens(const std::vector<CTweenInfo>& tweens, int32_t firstIndex, int32_t endIndex,
                                     uint64_t runningFrom);
    // Every in-tween jumps to its end, in the order they would end by themselves: the page then
    // stands as it does when they have run out.
    virtual void FinishTweens();
    virtual void ResetTweens();
    // How many times the in-tweens were finished: the tweens of a start made before the last
    // change of it have stopped running.
    uint32_t GetTweenFinishCount() const { return m_tweenFinishes; }
    virtual bool IsTweenFinished() const;
    virtual bool IsOutTweenFinished() const;
    virtual COneLine* CreateLine();
    virtual COneBlock* CreateBlock(const std::string& text, const std::string& ruby);
    virtual COneChar* CreateChar(uint16_t code, bool isRuby);
    virtual void Layout();
    virtual void CollectTweenTargets(int32_t startIndex, std::deque<int32_t>& charOrder,
                                     std::deque<float>& rubyOrder, std::deque<int32_t>& blockOrder);

    CProperty& GetProperty() { return m_property; }
    const CProperty& GetProperty() const { return m_property; }
    const std::shared_ptr<CFontRenderer>& GetFontRenderer() const { return m_fontRenderer; }
    const std::shared_ptr<ILayerFactory>& GetLayerFactory() const { return m_layerFactory; }
    const CharSet& GetHeadSet() const { return m_headSet; }
    const CharSet& GetFootSet() const { return m_footSet; }
    const std::vector<std::unique_ptr<COneLine>>& GetLines() const { return m_lines; }
    const std::vector<std::unique_ptr<COneLine>>& GetFadingLines() const { return m_fadingLines; }
    int32_t GetCurrentLine() const { return m_currentLine; }
    int32_t GetCurrentY() const { return m_currentY; }
    int32_t GetPrintedCount() const { return m_printedCount; }
    int32_t GetTweenStart() const { return m_tweenStart; }
    bool IsLaidOut() const { return m_laidOut; }
    const std::unordered_set<int32_t>& GetInTweens() const { return m_inTweens; }
    const std::unordered_set<int32_t>& GetOutTweens() const { return m_outTweens; }
    size_t GetIndentDepth() const { return m_indentWidths.size(); }
    // The texts of the blocks that left the page since the last call because the area had become
    // narrower than they are (a block carried or pulled to another line, or kept for the next
    // page); the list is emptied. A new page starts it afresh.
    std::vector<std::string> TakeDroppedTexts();

protected:
    // Copies every field but the pages and tweens into copy, then clones both pages into it.
    void CopyLayerTo(CTextLayer& copy) const;
    enum PLACEMENT {
        PLACED,
        OVERFLOWED,  // it would pass the bottom; the block stays with the caller
        DROPPED,     // wider than the area: it fits no line and is gone
    };
    // AddBlock's rules without the deletion of an overflowing block. pulledFrom is the line a
    // pulled block comes from, which may go on giving the blocks of the same pull.
    PLACEMENT PlaceBlock(std::unique_ptr<COneBlock>& block, const COneLine* pulledFrom);
    PLACEMENT WrapAndPlace(std::unique_ptr<COneBlock>& block);
    // Whether a line-start-prohibited block at the start of the current line may pull the last
    // block of previous down.
    bool MayPullFrom(const COneLine& previous, const COneLine* pulledFrom) const;
    // A block that had been placed and now fits no line; the linkable layer forgets its characters.
    virtual void DropBlock(std::unique_ptr<COneBlock> block);
    std::unique_ptr<COneBlock> CreateIndentBlock(int32_t width);
    void StartTweenList(const std::vector<CTweenInfo>& tweens, int32_t startIndex,
                        std::unordered_set<int32_t>& ids);
    // SettleRunningTweens over the text from startIndex on, up to endIndex; with runningFrom 0 every
    // tween counts, as no layout came after them.
    void SettleTweenList(const std::vector<CTweenInfo>& tweens, int32_t startIndex, int32_t endIndex = INT32_MAX,
                         uint64_t runningFrom = 0);
    // Hands start each tween info in turn with fresh copies of the orders it takes its positions
    // from, for the text from startIndex on: in reading order, or dealt at random.
    void DealTweenOrders(const std::vector<CTweenInfo>& tweens, int32_t startIndex,
                         const std::function<void(const CTweenInfo&, std::deque<int32_t>&, std::deque<float>&)>& start);
    // Blocks carried to a line that would pass the bottom wait here for the next page.
    void PlaceCarriedOver();

    std::shared_ptr<CFontRenderer> m_fontRenderer;
    std::shared_ptr<ILayerFactory> m_layerFactory;
    CProperty m_property;
    int32_t m_charset;
    CharSet m_headSet;
    CharSet m_footSet;
    IndentPairs m_indentPairs;
    bool m_nest;
    bool m_laidOut;
    bool m_skipClassification;
    bool m_pushingBack;
    std::deque<std::string> m_expectedClosers;
    std::deque<int32_t> m_indentWidths;
    int32_t m_currentLine;
    int32_t m_currentY;
    int32_t m_printedCount;
    int32_t m_tweenStart;
    std::vector<std::unique_ptr<COneLine>> m_lines;
    std::vector<std::unique_ptr<COneLine>> m_fadingLines;
    std::unordered_set<int32_t> m_inTweens;
    std::unordered_set<int32_t> m_outTweens;
    uint32_t m_tweenFinishes;
    std::vector<std::unique_ptr<COneBlock>> m_carriedOver;
    std::vector<std::string> m_droppedTexts;
    // Counts the placements begun from outside; within one, a block moves down at most once and
    // a line gives blocks down at most once, so carrying and pulling always end.
    uint64_t m_placement;
};

} // namespace vordane
