/*
 * Keeps the text pages shown so far as their script records, with the font properties they start
 * from and an optional annotation, at most kMaxPages of them, oldest dropped first. add_page
 * stores a page and build_page replays one into a text layer. The pages are shown either one at a
 * time in a browsing layer, moving between them with the four effects, or as a scrolling column
 * drawn by the object itself. That column builds layers only for pages in view, tracked by m_first
 * and m_last. m_revision rises with each change to the pages or their layers and feeds the content
 * signature; write_record and read_record carry the pages through saves.
 */
#include "text/backlog.h"

#include <algorithm>
#include <climits>

#include "gfx/renderer.h"
#include "text/linkable_text_layer.h"
#include "text/tween_record.h"

namespace corvane {

namespace {

// The characters' box in the layer's space: x1, y1, x2, y2 (x2 < x1 when empty).
struct CBox {
    // The extreme starting values let the first sized character set every edge; the box stays
    // empty (x2 < x1) when no character has a size.
    int x1 = INT_MAX, y1 = INT_MAX, x2 = INT_MIN, y2 = INT_MIN;
    bool empty() const { return x2 < x1; }
};

// Edges are inclusive. For example, a character at (10, 20) of size 8 x 16 gives x1 = 10, y1 = 20,
// x2 = 17, y2 = 35.
CBox text_box(CTextLayer& layer) {
    CBox b;
    for (const CTextLayer::CCharInfo& c : layer.character_info()) {
        if (c.width <= 0 || c.height <= 0) continue;
        b.x1 = std::min(b.x1, c.x);
        b.y1 = std::min(b.y1, c.y);
        b.x2 = std::max(b.x2, c.x + c.width - 1);
        b.y2 = std::max(b.y2, c.y + c.height - 1);
    }
    return b;
}

bool is_font_tag(const std::string& name) { return name == "font" || name == "/font" || name == "fontinit"; }

} // namespace

// The index into m_effects; any other name gives -1.
int backlog_effect_index(const std::string& type) {
    if (type == "backlog_down_in") return 0;
    if (type == "backlog_down_out") return 1;
    if (type == "backlog_up_in") return 2;
    if (type == "backlog_up_out") return 3;
    return -1;
}

CBackLog::CBackLog(std::shared_ptr<IGraphicsRenderer> renderer, LayerMaker make_layer)
    : m_renderer(std::move(renderer)), m_make_layer(std::move(make_layer)) {}

void CBackLog::add_page(CTextLayer& layer, const std::vector<CScriptBlock>& record,
                        const std::vector<CTextProperty>& fonts, bool include_font,
                        const std::string& annotation) {
    // A record with no print block adds no page.
    if (std::none_of(record.begin(), record.end(), [](const CScriptBlock& b) { return b.name == "print"; })) return;
    // When full, the oldest page goes. If it is the first shown page, the column is reset;
    // otherwise the shown and browsed indices move down by one so they keep pointing at the same
    // pages.
    if (m_pages.size() >= kMaxPages) {
        if (m_first == 0) reset_display();
        m_pages.pop_front();
        m_fonts.pop_front();
        m_records.pop_front();
        if (m_first > 0) {
            --m_first;
            --m_last;
        }
        if (m_browse_index > 0) --m_browse_index;
    }
    CPage page;
    const CBox box = text_box(layer);
    if (!box.empty()) {
        // The page keeps its box's extent, not its place. For example, a box from x 10 to 17 gives
        // x2 = 7.
        page.x2 = box.x2 - box.x1;
        page.y2 = box.y2 - box.y1;
    }
    page.annotation = annotation;

    std::vector<CScriptBlock> stored;
    std::vector<CTextProperty> start;
    if (include_font) {
        stored = record;
        // The entries below the page's own: one more than the fonts it closes that were
        // opened before it.
        size_t open = 0, closed_before = 0;
        for (const CScriptBlock& b : record) {
            if (b.name == "font") ++open;
            else if (b.name == "/font") {
                if (open > 0) --open;
                else ++closed_before;
            }
        }
        start.assign(fonts.begin(), fonts.begin() + static_cast<std::ptrdiff_t>(std::min(fonts.size(), closed_before + 1)));
    } else {
        // Without fonts the page keeps no font tags, so it replays in whatever properties the
        // layer has.
        for (const CScriptBlock& b : record)
            if (!is_font_tag(b.name)) stored.push_back(b);
    }
    // Every print block of the page carries the annotation into its replay.
    if (!annotation.empty())
        for (CScriptBlock& b : stored)
            if (b.name == "print") b.set("annotation", annotation);
    m_pages.push_back(std::move(page));
    m_fonts.push_back(std::move(start));
    m_records.push_back(std::move(stored));
    ++m_revision;
}

void CBackLog::build_page(size_t index, CTextLayer& layer) const {
    if (index >= m_pages.size()) return;
    const std::vector<CTextProperty>& fonts = m_fonts[index];
    // With no stored fonts the layer's own property is the bottom of the stack and is not
    // reapplied.
    std::vector<CTextProperty> stack = fonts.empty() ? std::vector<CTextProperty>{layer.property()} : fonts;
    if (!fonts.empty()) layer.set_property(stack.back());
    auto push = [&](const CScriptBlock& b) {
        CTextProperty p = layer.property();
        p.apply(b.params);
        layer.set_property(p);
        stack.push_back(std::move(p));
    };
    auto pop = [&] {
        // The bottom entry is never popped, so an unmatched /font keeps the page's starting
        // properties.
        if (stack.size() <= 1) return;
        stack.pop_back();
        layer.set_property(stack.back());
    };
    // Voiced text is a link only where links work.
    auto* linkable = m_play_voice ? dynamic_cast<CLinkableTextLayer*>(&layer) : nullptr;
    // Between ruby and /ruby, printed text is collected as the base and added as one unit with the
    // ruby text.
    bool collecting = false;
    std::string base, ruby;
    for (const CScriptBlock& b : m_records[index]) {
        const std::string& n = b.name;
        if (n == "print") {
            if (collecting) base += b.get("data");
            else (void)layer.add_text(b.get("data"));
        } else if (n == "rt") {
            layer.new_line();
        } else if (n == "font") {
            const std::string* exclude = b.find("exclude_backlog");
            if (!exclude || *exclude == "0") push(b);
        } else if (n == "/font") {
            pop();
        } else if (n == "ruby") {
            collecting = true;
            base.clear();
            ruby = b.get("text");
        } else if (n == "/ruby") {
            if (collecting) (void)layer.add_unit(base, ruby);
            collecting = false;
        } else if (n == "voice") {
            // A voice block pushes its properties like a font, so /voice pops them.
            push(b);
            if (linkable) {
                // The click disabled every link of the page; playing does not end it.
                linkable->begin_link([play = m_play_voice, voice = b, linkable] {
                    play(voice);
                    linkable->enable_links();
                });
            }
        } else if (n == "/voice") {
            if (linkable) linkable->end_link();
            pop();
        } else if (n == "fontinit" && m_default) {
            // A page that starts with fontinit was written in the default properties.
            stack.assign(1, *m_default);
            layer.set_property(*m_default);
        }
    }
    // Running effects end, and the page starts with an empty effect list.
    layer.stop_effects();
    layer.start_effect({}, false);
}

bool CBackLog::clear() {
    // Nothing is cleared while the column shows pages or a page is being browsed; false tells the
    // caller so.
    if (m_first >= 0 || m_browse_index >= 0) return false;
    m_pages.clear();
    m_fonts.clear();
    m_records.clear();
    m_scroll_limit = 0;
    m_height = 0;
    ++m_revision;
    return true;
}

void CBackLog::show_browsed(CTextLayer& layer, int out, int effect) {
    // A negative out clears the page at once; otherwise out and effect index m_effects.
    if (out < 0) layer.page_clear_now();
    else layer.page_clear(m_effects[out]);
    // Each page starts from the browsing layer's own properties, not the last page's.
    layer.set_property(m_browse_property);
    build_page(size_t(m_browse_index), layer);
    layer.start_effect(m_effects[effect], false);
}

bool CBackLog::open_browsing(CTextLayer& layer) {
    if (m_pages.empty()) return false;
    // Only the first opening keeps the layer's property; reopening while browsing keeps the one
    // already saved.
    if (m_browse_index < 0) m_browse_property = layer.property();
    m_browse_index = int(m_pages.size()) - 1;
    show_browsed(layer, -1, 0);
    return true;
}

bool CBackLog::scroll_browsing(CTextLayer& layer, bool older) {
    // True when not browsing, or when already on the newest page going newer. Every other case,
    // including the oldest page going older, gives false.
    if (m_browse_index < 0) return true;
    const int last = int(m_pages.size()) - 1;
    if (older) {
        if (m_browse_index == 0) return false;
        // An index past the end lands on the newest page.
        m_browse_index = std::min(m_browse_index, last + 1) - 1;
        show_browsed(layer, 1, 0);
        return false;
    }
    if (m_browse_index >= last) return true;
    ++m_browse_index;
    show_browsed(layer, 3, 2);
    return false;
}

void CBackLog::update_links() {
    if (m_first < 0) return;
    // An action never changes the pages, but it may run script tags: hold the layers.
    std::vector<std::shared_ptr<CTextLayer>> shown;
    for (const CPage& p : m_pages)
        if (p.layer) shown.push_back(p.layer);
    for (const auto& layer : shown) layer->update();
}

void CBackLog::close_browsing(CTextLayer& layer) {
    if (m_browse_index < 0) return;
    m_browse_index = -1;
    // Closing leaves with effect 3 and gives the layer back the property it had before browsing.
    layer.page_clear(m_effects[3]);
    layer.set_property(m_browse_property);
}

void CBackLog::reset_display() {
    for (CPage& p : m_pages) drop(p);
    // m_first < 0 makes the next draw lay the pages out again and scroll to the bottom.
    m_first = m_last = -1;
    ++m_revision;
}

void CBackLog::set_margins(int top, int middle, int bottom) {
    m_margin_top = top;
    m_margin_middle = middle;
    m_margin_bottom = bottom;
}

void CBackLog::set_top(int v) {
    // The content fits: nothing to scroll.
    if (m_scroll_limit >= 0) return;
    // For example, with a limit of -300, a top of -500 becomes -300 and a top of 20 becomes 0.
    CDisplayObject::set_top(std::clamp(v, m_scroll_limit, 0));
}

void CBackLog::drop(CPage& page) {
    // The revision changes only when a layer actually goes.
    if (page.layer) ++m_revision;
    page.layer.reset();
}

bool CBackLog::build(size_t index) {
    CPage& page = m_pages[index];
    if (page.layer) return true;
    // False when no maker is set or it gives no layer; the page then stays without one.
    std::shared_ptr<CTextLayer> layer = m_make_layer ? m_make_layer() : nullptr;
    if (!layer) return false;
    build_page(index, *layer);
    // The page's text starts at its offset, whatever its rectangle.
    const CBox box = text_box(*layer);
    // This moves the box's top-left corner to (0, offset). For example, a box at (10, 20) with
    // offset 40 gives left -10 and top 20.
    layer->set_left(box.empty() ? 0 : -box.x1);
    layer->set_top(page.offset - (box.empty() ? 0 : box.y1));
    page.layer = std::move(layer);
    ++m_revision;
    return true;
}

void CBackLog::layout_pages() {
    // For example, with margins 10, 5 and 10 and page heights 100 and 50, the offsets are 10 and
    // 115 and the height is 180.
    int y = m_margin_top;
    for (CPage& p : m_pages) {
        p.offset = y;
        y += p.height() + m_margin_middle;
    }
    m_height = y + m_margin_bottom;
}

void CBackLog::update_displayed(double top, double bottom) {
    int first = -1, last = -1;
    for (size_t i = 0; i < m_pages.size(); ++i) {
        const CPage& p = m_pages[i];
        // Pages of no height never count as in view, but those between two visible pages are still
        // built.
        if (p.height() <= 0) continue;
        if (p.offset + p.height() > top && p.offset < bottom) {
            if (first < 0) first = int(i);
            last = int(i);
        }
    }
    // Pages outside the visible run lose their layers.
    for (size_t i = 0; i < m_pages.size(); ++i)
        if (int(i) < first || int(i) > last) drop(m_pages[i]);
    if (first >= 0)
        for (int i = first; i <= last; ++i) (void)build(size_t(i));
    m_first = first;
    m_last = last;
}

void CBackLog::on_prepare(const CMatrix2D& world, float opacity, int flags) {
    (void)flags;
    for (CPage& p : m_pages)
        if (p.layer) p.layer->prepare(world, opacity);
}

void CBackLog::on_draw(const CMatrix2D& world, float opacity, int flags) {
    (void)flags;
    if (m_pages.empty()) return;
    if (m_first < 0) {
        layout_pages();
        // The newest page in view: the content's bottom meets the screen's bottom.
        const int visible = m_renderer ? m_renderer->get_height() : 0;
        // For example, a renderer 720 high and content 1000 high give a limit of -280, which puts
        // the newest page at the bottom.
        m_scroll_limit = std::min(0, visible - m_height);
        CDisplayObject::set_top(m_scroll_limit);
        update_matrix();  // `world` is the object's own matrix: it follows
    }
    // The screen's rows in the display's own space.
    CMatrix2D inverse;
    double top = 0, bottom = 0;
    // When invert returns true, top and bottom stay 0 and no page counts as in view.
    if (!world.invert(inverse)) {
        const double h = m_renderer ? m_renderer->get_height() : 0;
        const double w = m_renderer ? m_renderer->get_width() : 0;
        double xs[4], ys[4];
        // Mapping all four screen corners back gives the vertical span even when the matrix
        // rotates.
        inverse.transform(0, 0, xs[0], ys[0]);
        inverse.transform(w, 0, xs[1], ys[1]);
        inverse.transform(0, h, xs[2], ys[2]);
        inverse.transform(w, h, xs[3], ys[3]);
        top = *std::min_element(ys, ys + 4);
        bottom = *std::max_element(ys, ys + 4);
    }
    update_displayed(top, bottom);
    for (CPage& p : m_pages)
        if (p.layer) p.layer->draw(world, opacity);
}

uint64_t CBackLog::get_content_signature() const {
    // Mixing in the revision changes the signature when pages are added, cleared or built, even if
    // no layer's own content changed.
    uint64_t h = mix_signature(CDisplayObject::get_content_signature(), m_revision);
    for (const CPage& p : m_pages)
        if (p.layer) h = mix_signature(h, p.layer->get_content_signature());
    return h;
}

} // namespace corvane

namespace corvane {

namespace {
class CPageRecord : public ISerializable {
public:
    CBackLog::CPage page;
    void serialize(CArchive& ar) const override {
        // The four coordinates share index 0 and are read back in the same order.
        ar.write(0, page.x1);
        ar.write(0, page.y1);
        ar.write(0, page.x2);
        ar.write(0, page.y2);
        ar.write(4, page.annotation);
    }
    void deserialize(CArchive& ar) override {
        // The box is written without an index, right after the index: it is read in order.
        (void)(ar.read(0, page.x1) || ar.read(0, page.y1) || ar.read(0, page.x2) || ar.read(0, page.y2));
        (void)ar.read(4, page.annotation);
    }
};
} // namespace

void CBackLog::write_record(CArchive& ar) const {
    std::vector<CPageRecord> pages;
    for (const CPage& p : m_pages) {
        CPageRecord& r = pages.emplace_back();
        r.page.x1 = p.x1;
        r.page.y1 = p.y1;
        r.page.x2 = p.x2;
        r.page.y2 = p.y2;
        r.page.annotation = p.annotation;
    }
    // Pages go under 7, fonts under 1, records under 2, and the four effects under 3 to 6.
    ar.write(7, pages);
    ar.write(1, m_fonts);
    ar.write(2, m_records);
    for (int i = 0; i < 4; ++i) ar.write(3 + i, to_records(m_effects[i]));
}

void CBackLog::read_record(CArchive& ar) {
    std::vector<CPageRecord> pages;
    std::deque<std::vector<CTextProperty>> fonts;
    std::deque<std::vector<CScriptBlock>> records;
    (void)ar.read(7, pages);
    (void)ar.read(1, fonts);
    (void)ar.read(2, records);
    // Pages, fonts and records go together; a file where they disagree keeps the pages
    // that have all three, the newest at most kMaxPages.
    size_t n = std::min({pages.size(), fonts.size(), records.size()});
    // For example, kMaxPages + 3 complete pages skip the 3 oldest.
    const size_t skip = n > kMaxPages ? n - kMaxPages : 0;
    m_pages.clear();
    m_fonts.clear();
    m_records.clear();
    for (size_t i = skip; i < n; ++i) {
        m_pages.push_back(pages[i].page);
        m_fonts.push_back(std::move(fonts[i]));
        m_records.push_back(std::move(records[i]));
    }
    for (int i = 0; i < 4; ++i) {
        std::vector<CTweenRecord> list;
        // An effect is replaced only when its read returns false; otherwise the current one stays.
        if (!ar.read(3 + i, list)) m_effects[i] = from_records(list);
    }
    // The loaded pages have no layers yet; the next draw lays them out and builds those in view.
    reset_display();
}

} // namespace corvane
