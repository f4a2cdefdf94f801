#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "classes/common/graphics/ISurfaceFactory.h"
#include "classes/common/text_layer/CTextLayer.h"

namespace vordane {

// A text layer whose printed characters can be made into links: hovering any character of a
// link makes all of them glow, and a click switches every link of the layer off and runs the
// link's callback. Message layers are made of these.
class CLinkableTextLayer : public CTextLayer {
public:
    typedef std::function<void()> Callback;

    // A character that, when printed while a link is open, carries a white highlight over its
    // cell: the glow and the target of the link's mouse events.
    class CLinkableOneChar : public COneChar {
    public:
        CLinkableOneChar(CLinkableTextLayer* layer, uint16_t code, bool isRuby);
        ~CLinkableOneChar() override;

        IDisplayObject* Clone(bool copyState) override;
        void UpdateSelf(const CMatrix2D& world, float opacity, int32_t dirtyFlags) override;
        void DrawSelf(const CMatrix2D& world, float opacity, int32_t dirtyFlags) override;

        virtual void EnableEvents();
        virtual void DisableEvents();
        // Pulses the highlight between alpha 0 and 128 until EndHighlight.
        virtual void StartHighlight();
        // Lets the pulse run out at alpha 0.
        virtual void EndHighlight();
        virtual void OnClick();
        virtual void OnRollOver();
        virtual void OnRollOut();

        bool IsClicked() const { return m_clicked; }
        bool IsHovered() const { return m_hovered; }
        const std::shared_ptr<ILayer>& GetHighlight() const { return m_highlight; }
        int32_t GetHighlightTween() const { return m_highlightTween; }

    protected:
        CLinkableOneChar();
        void RemoveHandlers();

        bool m_clicked;
        bool m_hovered;
        std::shared_ptr<ILayer> m_highlight;
        int32_t m_highlightTween;

        friend class CLinkableTextLayer;
    };

    // The characters of one link (owned by their blocks) and what a click on them calls.
    class COneLink {
    public:
        COneLink(CLinkableTextLayer* layer, Callback callback);
        virtual ~COneLink();
        COneLink(const COneLink&) = delete;
        COneLink& operator=(const COneLink&) = delete;

        // Once per frame: gathers the characters' clicks and hovers and reacts to them.
        virtual void Update();

        const std::vector<CLinkableOneChar*>& GetChars() const { return m_chars; }
        bool IsHover() const { return m_hover; }

    protected:
        std::vector<CLinkableOneChar*> m_chars;
        CLinkableTextLayer* m_layer;
        Callback m_callback;
        bool m_hover;

        friend class CLinkableTextLayer;
    };

    // The surface factory makes the highlight images.
    CLinkableTextLayer(std::shared_ptr<CFontRenderer> fontRenderer, std::shared_ptr<ILayerFactory> layerFactory,
                       std::shared_ptr<ISurfaceFactory> surfaceFactory);
    ~CLinkableTextLayer() override;

    // The copy carries the page, properties and links, rebuilt over its own characters; the
    // source is left without links.
    IDisplayObject* Clone(bool copyState) override;
    void UpdateSelf(const CMatrix2D& world, float opacity, int32_t dirtyFlags) override;
    bool AddBlock(COneBlock* block) override;
    void Clear(const std::vector<CTweenInfo>& outTweens) override;
    void Clear() override;
    COneChar* CreateChar(uint16_t code, bool isRuby) override;
    void Layout() override;

    virtual bool IsLinkEnabled() const;
    virtual void SetLinkEnabled(bool enabled);
    virtual void BeginLink(Callback callback);
    virtual void EndLink();
    virtual void EnableLinks();
    virtual void DisableLinks();

    bool IsLinkOpen() const { return m_linkOpen; }
    const std::vector<std::shared_ptr<COneLink>>& GetLinks() const { return m_links; }
    const std::shared_ptr<ISurfaceFactory>& GetSurfaceFactory() const { return m_surfaceFactory; }

protected:
    // The characters of a dropped block leave the links before they are deleted.
    void DropBlock(std::unique_ptr<COneBlock> block) override;

    std::shared_ptr<ISurfaceFactory> m_surfaceFactory;
    bool m_linkEnabled;
    std::vector<std::shared_ptr<COneLink>> m_links;
    bool m_linkOpen;
    // Changes whenever the links are dropped, so an update loop knows its links are gone.
    uint32_t m_linkGeneration;
};

} // namespace vordane
