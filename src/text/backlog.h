#pragma once
// The backlog: the pages the player has read, kept as the tags that built them and the
// font stack each started with, rebuilt into text layers whenever they are shown. Bound
// into the layer tree it is one tall display object that scripts scroll; only the pages
// that intersect the screen are built.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "display/display_object.h"
#include "script/script_block.h"
#include "text/text_layer.h"
#include "text/text_property.h"

namespace corvane {

class IGraphicsRenderer;

class CBackLog : public CDisplayObject {
public:
    // At most this many pages are kept; the oldest goes first.
    static constexpr size_t kMaxPages = 101;

    class CPage {
    public:
        int32_t x1 = 0, y1 = 0, x2 = -1, y2 = -1;  // the text's box when written, from 0, 0
        std::string annotation;
        // While displayed: where it sits in the bound display and the layer it is built in.
        int32_t offset = 0;
        std::shared_ptr<CTextLayer> layer;

        int height() const { return y2 - y1 + 1; }
    };

    // Makes a text layer to rebuild a page in (with the browsing layer's properties).
    using LayerMaker = std::function<std::shared_ptr<CTextLayer>()>;
    CBackLog(std::shared_ptr<IGraphicsRenderer> renderer, LayerMaker make_layer);

    // A finished page: `layer` shows it, `record` built it, `fonts` is the font stack it
    // started with. A record without text adds nothing.
    void add_page(CTextLayer& layer, const std::vector<CScriptBlock>& record,
                  const std::vector<CTextProperty>& fonts, bool include_font, const std::string& annotation);
    // Rebuilds page `index` into `layer` and shows it at once. In a layer that holds
    // links, voiced text becomes a link that plays its voice again.
    void build_page(size_t index, CTextLayer& layer) const;
    // Empties the backlog unless pages are displayed or browsed (then false).
    bool clear();

    // What clicking voiced text does: plays the `voice` element again.
    using VoicePlayer = std::function<void(const CScriptBlock& voice)>;
    void set_voice_player(VoicePlayer play) { m_play_voice = std::move(play); }

    // Browsing one page at a time in `layer` (the browsing message layer's text layer),
    // which keeps its own properties between the pages. Open shows the newest page
    // (false when there is none); scroll turns to the older or newer page, the outgoing
    // one playing its out list while it goes, and answers true when newer is asked on
    // the newest page (browsing wants to close); close takes the page away.
    bool open_browsing(CTextLayer& layer);
    bool scroll_browsing(CTextLayer& layer, bool older);
    void close_browsing(CTextLayer& layer);
    // The links of the displayed pages act on what the last pointer pass saw.
    void update_links();
    // The page being browsed, -1 when not browsing.
    int browsing_index() const { return m_browse_index; }

    size_t page_count() const { return m_pages.size(); }
    const CPage& page(size_t i) const { return m_pages[i]; }
    const std::vector<CScriptBlock>& record(size_t i) const { return m_records[i]; }
    const std::vector<CTextProperty>& fonts(size_t i) const { return m_fonts[i]; }
    int first_displayed() const { return m_first; }
    int last_displayed() const { return m_last; }
    int scroll_max() const { return m_scroll_limit; }
    // Forgets what is displayed (bind starts with the newest page in view).
    void reset_display();
    void set_margins(int top, int middle, int bottom);
    int margin_top() const { return m_margin_top; }
    int margin_middle() const { return m_margin_middle; }
    int margin_bottom() const { return m_margin_bottom; }
    CTextTweenList& effects(int which) { return m_effects[which]; }
    // What a page's `fontinit` returns to (the engine's default properties); none: the
    // element is passed over.
    void set_default_property(const CTextProperty* property) { m_default = property; }

    // The bound display: `top` stays between the scroll limit and 0 when the pages do
    // not fit; the picture is the pages that intersect the screen.
    // The saved record: 7 pages (each a record of the box, unindexed, and 4 the
    // annotation), 1 starting font stacks, 2 page records, 3 to 6 the four effect lists.
    // Reading keeps at most kMaxPages pages, and a page only with its fonts and record.
    void write_record(CArchive& ar) const;
    void read_record(CArchive& ar);

    void set_top(int v) override;
    uint64_t get_content_signature() const override;

protected:
    void on_prepare(const CMatrix2D& world, float opacity, int flags) override;
    void on_draw(const CMatrix2D& world, float opacity, int flags) override;

private:
    // Offsets of every page and the display's height; then the newest page in view.
    void layout_pages();
    // Drops the pages that left the visible band [top, bottom) and builds those that
    // entered it next to the displayed range.
    void update_displayed(double top, double bottom);
    void drop(CPage& page);
    bool build(size_t index);

    // Shows page m_browse_index in `layer` with the effect `effect` (an index of
    // m_effects), after the page there played `out` (-1: goes at once).
    void show_browsed(CTextLayer& layer, int out, int effect);

    std::shared_ptr<IGraphicsRenderer> m_renderer;
    LayerMaker m_make_layer;
    std::deque<CPage> m_pages;
    std::deque<std::vector<CTextProperty>> m_fonts;
    std::deque<std::vector<CScriptBlock>> m_records;
    int m_margin_top = 0, m_margin_middle = 0, m_margin_bottom = 0;
    int m_first = -1, m_last = -1;
    int m_scroll_limit = 0;
    int m_height = 0;
    uint64_t m_revision = 0;
    CTextTweenList m_effects[4];  // down_in, down_out, up_in, up_out
    const CTextProperty* m_default = nullptr;
    VoicePlayer m_play_voice;
    int m_browse_index = -1;
    CTextProperty m_browse_property;  // the browsing layer's own, restored for each page
};

// The effect lists of the backlog by `scetween` type; -1 for another type.
int backlog_effect_index(const std::string& type);

} // namespace corvane
