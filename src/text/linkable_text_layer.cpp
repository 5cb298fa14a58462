#include "text/linkable_text_layer.h"

#include "display/pointer.h"
#include "gfx/renderer.h"
#include "gfx/surface.h"
#include "tween/tween.h"
#include "tween/tween_registry.h"

namespace corvane {

namespace {

// A cell larger than this is never laid out on a real page (the rectangle holds no such
// block); it gets no overlay rather than a picture of that size.
constexpr int64_t kMaxOverlayPixels = int64_t(1) << 22;

// The pulse of a hovered link: the overlay's alpha from 0 up to the highlight, repeated.
// Once the repetition is ended the play under way runs out and the overlay goes dark, as
// it does between two plays, so a link the pointer left never stays lit.
class CHighlightTween final : public TTween<int> {
public:
    explicit CHighlightTween(const std::shared_ptr<CLayer>& overlay)
        : TTween<int>(setter(overlay), 0.0, double(CLinkableTextLayer::kHighlightAlpha),
                      CLinkableTextLayer::kHighlightPeriod),
          m_overlay(overlay) {
        set_loop(-1);
    }

    bool update(uint32_t now) override {
        if (!TTween<int>::update(now)) return false;
        if (!m_stopped) settle();
        return true;
    }
    // Stopped, it leaves the overlay to whoever stopped it.
    void stop() override {
        m_stopped = true;
        TTween<int>::stop();
    }
    void finish() override {
        TTween<int>::finish();
        settle();
    }

private:
    static Setter setter(const std::shared_ptr<CLayer>& overlay) {
        return [weak = std::weak_ptr<CLayer>(overlay)](int v) {
            if (auto o = weak.lock()) o->set_alpha(v);
        };
    }
    void settle() {
        if (auto o = m_overlay.lock()) o->set_alpha(0);
    }

    std::weak_ptr<CLayer> m_overlay;
    bool m_stopped = false;
};

} // namespace

// ---- characters ----

CLinkableTextLayer::CLinkableOneChar::~CLinkableOneChar() { stop_highlight(); }

void CLinkableTextLayer::CLinkableOneChar::stop_highlight() {
    if (highlight && tweens) tweens->stop_tween(highlight);
    highlight = 0;
}

uint64_t CLinkableTextLayer::CLinkableOneChar::get_content_signature() const {
    const uint64_t h = COneChar::get_content_signature();
    return overlay ? mix_signature(h, overlay->get_content_signature()) : h;
}

void CLinkableTextLayer::CLinkableOneChar::on_prepare(const CMatrix2D& world, float opacity, int flags) {
    COneChar::on_prepare(world, opacity, flags);
    if (overlay) overlay->prepare(world, opacity);
}

void CLinkableTextLayer::CLinkableOneChar::on_draw(const CMatrix2D& world, float opacity, int flags) {
    COneChar::on_draw(world, opacity, flags);
    if (overlay) overlay->draw(world, opacity);
}

// ---- the layer ----

CLinkableTextLayer::CLinkableTextLayer(std::shared_ptr<CFontRenderer> fonts,
                                       std::shared_ptr<IGraphicsRenderer> renderer, CTweenRegistry& tweens,
                                       std::mt19937& random, std::shared_ptr<CPointerContext> pointer)
    : CTextLayer(std::move(fonts), std::move(renderer), tweens, random), m_pointer(std::move(pointer)) {}

// Each character stops its own pulse when it goes.
CLinkableTextLayer::~CLinkableTextLayer() = default;

void CLinkableTextLayer::begin_link(Action action) {
    if (m_in_link) end_link();
    auto link = std::make_shared<COneLink>();
    link->layer = this;
    link->action = std::move(action);
    m_links.push_back(std::move(link));
    m_in_link = true;
}

void CLinkableTextLayer::end_link() { m_in_link = false; }

void CLinkableTextLayer::enable_links() {
    for (const LinkPtr& link : m_links)
        for (const LinkCharPtr& c : link->chars) enable(c);
}

void CLinkableTextLayer::disable_links() {
    for (const LinkPtr& link : m_links) {
        for (const LinkCharPtr& c : link->chars) disable(*c);
        // Its light went out with the characters'.
        link->highlighted = false;
    }
}

void CLinkableTextLayer::enable(const LinkCharPtr& c) {
    // The handlers run after the pointer pass; they only note what happened, and the
    // next update acts on it. They hold the character weakly: it holds them.
    std::weak_ptr<CLinkableOneChar> weak = c;
    c->set_pointer_context(m_pointer);
    c->set_event_handler(kEventClick, [weak] {
        if (auto p = weak.lock()) p->clicked = true;
    });
    c->set_event_handler(kEventRollover, [weak] {
        if (auto p = weak.lock()) p->hovered = true;
    });
    c->set_event_handler(kEventRollout, [weak] {
        if (auto p = weak.lock()) p->hovered = false;
    });
}

void CLinkableTextLayer::disable(CLinkableOneChar& c) {
    c.clicked = false;
    c.hovered = false;
    c.stop_highlight();
    if (c.overlay) c.overlay->set_alpha(0);
    for (int kind : {kEventClick, kEventRollover, kEventRollout}) c.set_event_handler(kind, {});
}

void CLinkableTextLayer::start_highlight(CLinkableOneChar& c) {
    c.stop_highlight();
    if (!c.overlay) return;
    c.tweens = &tweens();
    c.highlight = tweens().register_tween(std::make_unique<CHighlightTween>(c.overlay));
}

std::shared_ptr<ISurface> CLinkableTextLayer::white(int width, int height) {
    if (width <= 0 || height <= 0 || int64_t(width) * height > kMaxOverlayPixels) return nullptr;
    auto& cached = m_white[{width, height}];
    if (cached) return cached;
    std::shared_ptr<ISurface> surface = renderer()->create_surface();
    if (!surface || surface->create(width, height, PixelFormat::Opaque, 0)) {
        m_white.erase({width, height});
        return nullptr;
    }
    {
        CSurfaceLock lock(*surface);
        surface->fill(0xFFFFFFFFu);
        surface->update();
    }
    cached = surface;
    return surface;
}

CTextLayer::CharPtr CLinkableTextLayer::make_character(uint16_t code, bool ruby) {
    auto c = std::make_shared<CLinkableOneChar>(renderer());
    render_character(*c, code, ruby);
    if (!m_in_link) return c;
    // The overlay covers the character's share of the line: the ruby row with the space
    // above it, or the main row with the spaces around it.
    const CTextProperty& p = property();
    const int64_t height = ruby ? int64_t(p.rubysize) + p.spacetop
                                : int64_t(p.size) + p.spacemiddle + p.spacebottom;
    const int64_t raise = ruby ? p.spacetop : p.spacemiddle;
    if (height > 0 && height <= kMaxOverlayPixels && raise >= -kMaxOverlayPixels && raise <= kMaxOverlayPixels) {
        if (std::shared_ptr<ISurface> surface = white(c->advance, int(height))) {
            auto overlay = std::make_shared<CLayer>(renderer());
            overlay->set_image(std::move(surface));
            overlay->set_top(int(-raise));
            overlay->set_layermode(LayerMode::Add);
            overlay->set_alpha(0);
            c->overlay = std::move(overlay);
        }
    }
    c->tweens = &tweens();
    // Clickable at once, before the link is even closed.
    enable(c);
    return c;
}

int CLinkableTextLayer::add_block(const BlockPtr& block) {
    const int r = CTextLayer::add_block(block);
    if (r != 0 || !m_in_link || m_links.empty()) return r;
    COneLink& link = *m_links.back();
    for (const auto* row : {&block->main, &block->ruby})
        for (const CharPtr& c : *row)
            if (auto lc = std::dynamic_pointer_cast<CLinkableOneChar>(c)) link.chars.push_back(std::move(lc));
    return r;
}

void CLinkableTextLayer::update() {
    if (m_links.empty()) return;
    // An action may end the page (and so the list) before the loop is done.
    const std::vector<LinkPtr> links = m_links;
    for (const LinkPtr& link : links) {
        bool clicked = false, hovered = false;
        for (const LinkCharPtr& c : link->chars) {
            clicked = clicked || c->clicked;
            hovered = hovered || c->hovered;
            c->clicked = false;
        }
        if (clicked) {
            disable_links();
            link->highlighted = false;
            if (link->action) link->action();
        } else if (hovered && !link->highlighted) {
            for (const LinkCharPtr& c : link->chars) start_highlight(*c);
            link->highlighted = true;
        } else if (!hovered && link->highlighted) {
            for (const LinkCharPtr& c : link->chars) {
                if (!c->highlight) continue;
                if (ITween* t = tweens().get_tween(c->highlight)) static_cast<CHighlightTween*>(t)->set_loop(0);
            }
            link->highlighted = false;
        }
    }
}

void CLinkableTextLayer::page_clear(const CTextTweenList& hide) {
    // Characters that stay on screen for the hide effect no longer answer the pointer nor
    // pulse: nothing would ever stop them.
    disable_links();
    m_links.clear();
    m_in_link = false;
    m_white.clear();
    CTextLayer::page_clear(hide);
}

void CLinkableTextLayer::finish() {
    end_link();
    CTextLayer::finish();
}

} // namespace corvane
