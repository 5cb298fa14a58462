#pragma once
// A text layer whose text can hold links: the characters written between begin_link and
// end_link form one link. Hovering any of them makes the whole link pulse (an additive
// white overlay over each character's cell); clicking one disables every link of the
// layer and runs the link's action. Message layers are of this kind.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "text/text_layer.h"

namespace corvane {

class CPointerContext;
class ISurface;

class CLinkableTextLayer : public CTextLayer {
public:
    using Action = std::function<void()>;

    // How the highlight pulses: the overlay's alpha rises from 0 to this over the period,
    // again and again while the link is hovered.
    static constexpr int kHighlightAlpha = 128;
    static constexpr int kHighlightPeriod = 500;  // ms

    // A character made while a link was open: besides the glyph it carries the overlay
    // that lights it and the pointer state of its image.
    class CLinkableOneChar : public COneChar {
    public:
        explicit CLinkableOneChar(std::shared_ptr<IGraphicsRenderer> renderer) : COneChar(std::move(renderer)) {}
        ~CLinkableOneChar() override;

        bool clicked = false;
        bool hovered = false;
        // An image over the character's cell, in its own space, so that it moves, turns
        // and fades with it; null for a character made outside a link.
        std::shared_ptr<CLayer> overlay;
        CTweenRegistry* tweens = nullptr;  // where the highlight runs (the layer's)
        uint32_t highlight = 0;            // the running highlight tween, 0 = none

        // Stops the highlight where it is.
        void stop_highlight();

        uint64_t get_content_signature() const override;

    protected:
        void on_prepare(const CMatrix2D& world, float opacity, int flags) override;
        void on_draw(const CMatrix2D& world, float opacity, int flags) override;
    };
    using LinkCharPtr = std::shared_ptr<CLinkableOneChar>;

    class COneLink {
    public:
        CLinkableTextLayer* layer = nullptr;
        std::vector<LinkCharPtr> chars;  // main and ruby, in the order they were placed
        Action action;
        bool highlighted = false;
    };
    using LinkPtr = std::shared_ptr<COneLink>;

    // `pointer` delivers the pointer events of the link characters (the display's).
    CLinkableTextLayer(std::shared_ptr<CFontRenderer> fonts, std::shared_ptr<IGraphicsRenderer> renderer,
                       CTweenRegistry& tweens, std::mt19937& random, std::shared_ptr<CPointerContext> pointer);
    ~CLinkableTextLayer() override;

    // A flag kept for the layer's owner; the links never read it.
    virtual bool get_flag() const { return m_flag; }
    virtual void set_flag(bool flag) { m_flag = flag; }
    // Opens a link (closing one that is open): the characters placed until end_link
    // belong to it, and clicking one runs `action`.
    virtual void begin_link(Action action);
    virtual void end_link();
    // Every character of every link takes pointer events again, or none does.
    virtual void enable_links();
    virtual void disable_links();

    bool in_link() const { return m_in_link; }
    const std::vector<LinkPtr>& links() const { return m_links; }

    // The characters of a placed block join the open link.
    int add_block(const BlockPtr& block) override;
    // The links follow what their characters saw in the last pointer pass: a click runs
    // the action, hovering lights the link, leaving lets the light die out.
    void update() override;
    // The page goes, and its links with it.
    void page_clear(const CTextTweenList& hide) override;

protected:
    CharPtr make_character(uint16_t code, bool ruby) override;
    // Laying out ends the open link.
    void finish() override;

private:
    void enable(const LinkCharPtr& c);
    static void disable(CLinkableOneChar& c);
    void start_highlight(CLinkableOneChar& c);
    // A white picture of that size, shared by the overlays of one size; null when it
    // cannot be made.
    std::shared_ptr<ISurface> white(int width, int height);

    std::shared_ptr<CPointerContext> m_pointer;
    bool m_flag = false;
    bool m_in_link = false;
    std::vector<LinkPtr> m_links;
    std::map<std::pair<int, int>, std::shared_ptr<ISurface>> m_white;
};

} // namespace corvane
