/*
 * Implements the text layer's input, placement and drawing. Text is cut into units: a run of ASCII
 * letters, one multi-byte character, or one other byte. Each unit becomes a block through the
 * CLayout helper, and add_unit also keeps the indentation stacks that later lines use. Layout is
 * lazy: changes clear m_laid_out, and prepare, draw, place_glyph and character_info call finish
 * before they read positions. Drawing and the content signature take the outgoing page from
 * page_clear first, then the current page.
 */
#include "text/text_layer.h"

#include <algorithm>

#include "base/charset.h"
#include "fonts/font_renderer.h"
#include "text/text_layout.h"
#include "tween/tween_registry.h"

namespace corvane {

namespace {

// The default prohibit sets, one character an element, in both encodings.
const std::vector<std::string> kHeadShiftJis = {
    "!", "?", "%", ")", "]", "}", ",", ".", ":", ";",
    "\x81\x41", "\x81\x42", "\x81\x43", "\x81\x44", "\x81\x45", "\x81\x46", "\x81\x47", "\x81\x49",
    "\x81\x48", "\x81\x76", "\x81\x78", "\x81\x6A", "\x81\x70", "\x81\x6C", "\x81\x6E", "\x81\x7A",
};
const std::vector<std::string> kFootShiftJis = {
    "(", "[", "{", "\x81\x75", "\x81\x77", "\x81\x69", "\x81\x6F", "\x81\x6B", "\x81\x6D", "\x81\x79",
};
// Used instead of the Shift-JIS sets when the code mode is Utf8; the multi-byte entries are UTF-8
// sequences.
const std::vector<std::string> kHeadUtf8 = {
    "!", "?", "%", ")", "]", "}", ",", ".", ":", ";",
    "\xE3\x80\x81", "\xE3\x80\x82", "\xEF\xBC\x8C", "\xEF\xBC\x8E", "\xE3\x83\xBB", "\xEF\xBC\x9A",
    "\xEF\xBC\x9B", "\xEF\xBC\x81", "\xEF\xBC\x9F", "\xE3\x80\x8D", "\xE3\x80\x8F", "\xEF\xBC\x89",
    "\xEF\xBD\x9D", "\xE3\x80\x95", "\xEF\xBC\xBD", "\xE3\x80\x91",
};
const std::vector<std::string> kFootUtf8 = {
    "(", "[", "{", "\xE3\x80\x8C", "\xE3\x80\x8E", "\xEF\xBC\x88", "\xEF\xBD\x9B", "\xE3\x80\x94",
    "\xEF\xBC\xBB", "\xE3\x80\x90",
};

// ASCII letters only; a run of them becomes one unit and so wraps as a whole.
bool is_letter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Longest run of letters that is one unit.
constexpr size_t kMaxWord = 1023;

} // namespace

CTextLayer::CTextLayer(std::shared_ptr<CFontRenderer> fonts, std::shared_ptr<IGraphicsRenderer> renderer,
                       CTweenRegistry& tweens, std::mt19937& random)
    : m_fonts(std::move(fonts)), m_renderer(std::move(renderer)), m_tweens(tweens), m_random(random) {
    // The mode comes from the font renderer, so the default prohibit sets match it. start_line
    // makes the first line; page_clear makes a new one too, so the reads of m_lines.back() in
    // text_height and place_glyph have a line.
    m_code_mode = m_fonts->code_mode();
    restore_default_prohibit();
    CLayout(*this).start_line();
}

CTextLayer::~CTextLayer() {
    // The registry outlives the layer; its tweens must not reach the parts any more.
    for (uint32_t h : m_running) m_tweens.stop_tween(h);
    for (uint32_t h : m_outgoing_running) m_tweens.stop_tween(h);
}

void CTextLayer::set_property(const CTextProperty& property) {
    m_property = property;
    // The work is deferred to the next finish.
    m_laid_out = false;
}

CodeMode CTextLayer::code_mode() const { return m_code_mode; }

void CTextLayer::set_code_mode(CodeMode mode) {
    m_code_mode = mode;
    m_fonts->set_code_mode(mode);
    // Custom prohibit sets are replaced here, so set them after the mode.
    restore_default_prohibit();
}

// An empty argument picks that side's default for the current mode, so each side can be reset on
// its own.
void CTextLayer::set_prohibit(const std::vector<std::string>& head, const std::vector<std::string>& foot) {
    const bool utf8 = m_code_mode == CodeMode::Utf8;
    m_head = head.empty() ? (utf8 ? kHeadUtf8 : kHeadShiftJis) : head;
    m_foot = foot.empty() ? (utf8 ? kFootUtf8 : kFootShiftJis) : foot;
}

void CTextLayer::restore_default_prohibit() { set_prohibit({}, {}); }

void CTextLayer::set_indent(const std::vector<std::pair<std::string, std::string>>& pairs, int range, bool nest) {
    m_indent_pairs = pairs;
    m_indent_range = range;
    m_indent_nest = nest;
}

// Adds each unit with add_unit. "ab, c" gives the units "ab", ",", " " and "c". A byte of 0x80 or
// more starts a character whose length comes from char_length for the mode's code page. A letter
// run longer than kMaxWord continues as a new unit. On failure the units before it stay placed.
int CTextLayer::add_text(std::string_view text, size_t* rest) {
    const CodePage cp = code_page_of(m_code_mode);
    const char* begin = text.data();
    const char* end = begin + text.size();
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        size_t n = 1;
        if (is_letter(c)) {
            while (n < kMaxWord && i + n < text.size() && is_letter(static_cast<unsigned char>(text[i + n]))) ++n;
        } else if (c >= 0x80) {
            n = char_length(cp, begin + i, end);
        }
        const int r = add_unit(text.substr(i, n), {});
        if (r < 0) {
            if (rest) *rest = i;
            return r;
        }
        i += n;
    }
    return m_counter;
}

int CTextLayer::add_unit(std::string_view text, std::string_view ruby) {
    CLayout layout(*this);
    // A line break makes no block and no characters.
    if (text == "\n") {
        layout.new_line();
        return m_counter;
    }
    // make_block's characters take sequence numbers from m_counter. Restoring it on failure lets
    // the next attempt reuse those numbers.
    const int counter = m_counter;
    BlockPtr block = make_block(text, ruby);
    // Checked before add_block: a unit wider than the whole rectangle could not fit even on an
    // empty line.
    if (block->width > m_property.width) {
        m_counter = counter;
        return kTooWide;
    }
    const int r = add_block(block);
    if (r != CLayout::kPlaced) {
        m_counter = counter;
        return r;
    }
    COneLine& line = *m_lines.back();
    if (block->kinsoku & CLayout::COneBlock::kOpensIndent) {
        // Counts main characters on the line, the opener included. With m_indent_range 3, an
        // opener as the 2nd character opens an indent; as the 4th it does not.
        int chars = 0;
        for (const auto& b : line.blocks) chars += int(b->main.size());
        if (m_indent_range == 0 || m_indent_range >= chars) {
            // Without nesting, an indent opens only while none is open.
            if (m_indent_closers.empty() || m_indent_nest) {
                for (const auto& [open, close] : m_indent_pairs) {
                    if (open != text) continue;
                    // Later lines are indented to the line's width at this point.
                    m_indent_positions.push_back(line.width);
                    m_indent_closers.push_back(close);
                    break;
                }
            }
        }
    } else if ((block->kinsoku & CLayout::COneBlock::kClosesIndent) && !m_indent_closers.empty()) {
        // Any closing block pops the innermost indent.
        m_indent_positions.pop_back();
        m_indent_closers.pop_back();
    }
    return m_counter;
}

void CTextLayer::new_line() { CLayout(*this).new_line(); }

int CTextLayer::add_block(const BlockPtr& block) { return CLayout(*this).add_block(block); }

CTextLayer::LinePtr CTextLayer::make_line() { return std::make_shared<COneLine>(); }

CTextLayer::BlockPtr CTextLayer::make_block(std::string_view text, std::string_view ruby) {
    return CLayout(*this).make_block(text, ruby);
}

CTextLayer::CharPtr CTextLayer::make_character(uint16_t code, bool ruby) {
    auto c = std::make_shared<COneChar>(m_renderer);
    render_character(*c, code, ruby);
    return c;
}

void CTextLayer::finish() { CLayout(*this).finish(); }

// Puts the glyph where one more character of that size would go, aligned to the bottom of the
// line. On a line without text it goes after the indent. If it fits, or the layer hangs and the
// line is not already past the width, it goes after the last block. Otherwise it goes to the start
// of the next line. finish runs first, so the current line's height is final.
void CTextLayer::place_glyph(IDisplayObject& glyph, int width, int height) {
    CLayout layout(*this);
    if (!m_laid_out) finish();
    const COneLine& line = *m_lines.back();
    const int line_top = m_summed_height;
    int u = 0, v = 0;  // the glyph's corner in text space: along the line, down the page
    if (!line.has_text()) {
        u = line.width;
        v = line_top + layout.empty_line_height() - height;
    } else if (int64_t(line.width) + width <= m_property.width || (m_property.hung && line.width <= m_property.width)) {
        const auto& last = *line.blocks.back();
        u = last.x + last.width;
        v = line_top + line.height - height;
    } else {
        u = 0;
        v = line_top + line.height + layout.empty_line_height() - height;
    }
    if (m_property.vertical) {
        // Where the turned line puts that place (see Finish); the glyph itself stays
        // upright.
        glyph.set_left(m_property.left + m_property.height - v - height);
        glyph.set_top(m_property.top + u);
    } else {
        glyph.set_left(m_property.left + u);
        glyph.set_top(m_property.top + v);
    }
}

int CTextLayer::widest_line() const {
    int widest = 0;
    for (const LinePtr& line : m_lines) widest = std::max(widest, line->width);
    return widest;
}

int CTextLayer::text_height() const {
    const COneLine& line = *m_lines.back();
    // The current line counts only once it has text, so a new line with at most an indent spacer
    // adds nothing.
    return m_summed_height + (line.has_text() ? line.height : 0);
}

int CTextLayer::character_count() const { return m_counter; }

void CTextLayer::prepare(const CMatrix2D& parent, float opacity) {
    if (!m_laid_out) finish();
    CDisplayObject::prepare(parent, opacity);
}

void CTextLayer::draw(const CMatrix2D& parent, float opacity) {
    if (!m_laid_out) finish();
    // Outgoing lines are dropped only here, once every hide tween is done; the revision bump
    // changes the signature.
    if (!m_outgoing.empty() && outgoing_complete()) {
        m_outgoing.clear();
        m_outgoing_running.clear();
        ++m_layout_revision;
    }
    CDisplayObject::draw(parent, opacity);
}

void CTextLayer::on_prepare(const CMatrix2D& world, float opacity, int) {
    // Outgoing lines go first, so the new page is drawn over them.
    for (const LinePtr& line : m_outgoing) line->prepare(world, opacity);
    for (const LinePtr& line : m_lines) line->prepare(world, opacity);
}

void CTextLayer::on_draw(const CMatrix2D& world, float opacity, int) {
    for (const LinePtr& line : m_outgoing) line->draw(world, opacity);
    for (const LinePtr& line : m_lines) line->draw(world, opacity);
}

uint64_t CTextLayer::get_content_signature() const {
    // Mixes in the revision, the layout flag and each line's signature, outgoing lines first, so a
    // clear or a pending layout changes the value.
    uint64_t h = mix_signature(CDisplayObject::get_content_signature(), m_layout_revision);
    h = mix_signature(h, m_laid_out ? 1 : 0);
    for (const LinePtr& line : m_outgoing) h = mix_signature(h, line->signature());
    for (const LinePtr& line : m_lines) h = mix_signature(h, line->signature());
    return h;
}

std::vector<CTextLayer::CCharInfo> CTextLayer::character_info() {
    if (!m_laid_out) finish();
    std::vector<CCharInfo> out;
    for (size_t li = 0; li < m_lines.size(); ++li) {
        const COneLine& line = *m_lines[li];
        for (const auto& block : line.blocks) {
            // Both main and ruby characters use this; each block lists its main characters first,
            // then its ruby.
            auto add = [&](const CLayout::CharPtr& c) {
                CCharInfo info;
                info.line = int(li);
                info.x = line.get_left() + block->get_left() + c->get_left();
                info.y = line.get_top() + block->get_top() + c->get_top();
                info.width = c->get_width();
                info.height = c->get_height();
                info.ruby = c->is_ruby;
                info.sequence = c->sequence;
                info.alpha = c->get_alpha();
                info.xscale = c->get_xscale();
                info.yscale = c->get_yscale();
                info.rotate = c->get_rotate();
                info.block_alpha = block->get_alpha();
                out.push_back(info);
            };
            for (const auto& c : block->main) add(c);
            for (const auto& c : block->ruby) add(c);
        }
    }
    return out;
}

} // namespace corvane
