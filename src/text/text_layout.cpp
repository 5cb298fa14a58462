/*
 * Builds a text layer's lines from blocks of rendered characters and places them on the layer.
 * make_block renders a piece of text and its ruby into two rows of characters and records the
 * line-break classes of single-character texts; add_block puts each block on the current line,
 * which is always the last entry of m_lines. When a block does not fit, add_block wraps the line,
 * carries blocks that may not end a line down with it, hangs or pulls blocks that may not start
 * one, and keeps the indentation stack up to date. finalise measures and aligns one line, and
 * finish stacks all lines and applies the layer-wide transform. m_summed_height holds the heights
 * of every line except the current one, and m_laid_out stays false until finish runs.
 */
#include "text/text_layout.h"

#include <algorithm>

#include "base/charset.h"
#include "fonts/font_renderer.h"

namespace corvane {

namespace {


} // namespace

// ---- parts ----

int CTextLayer::COneLine::text_blocks() const {
    // Indentation spacers are left out, so a line holding only a spacer counts zero text blocks.
    int n = 0;
    for (const BlockPtr& b : blocks)
        if (!b->spacer) ++n;
    return n;
}

// Forwards to every block in line order; the trailing int is not used here.
void CTextLayer::COneLine::on_prepare(const CMatrix2D& world, float opacity, int) {
    for (const BlockPtr& b : blocks) b->prepare(world, opacity);
}

void CTextLayer::COneLine::on_draw(const CMatrix2D& world, float opacity, int) {
    for (const BlockPtr& b : blocks) b->draw(world, opacity);
}

// Starts from the line's own content signature and folds in each block's signature in block order.
uint64_t CTextLayer::COneLine::signature() const {
    uint64_t h = get_content_signature();
    for (const BlockPtr& b : blocks) h = mix_signature(h, b->signature());
    return h;
}

// Returns the block to the position last given by place, with full alpha, 0x10000 (1.0 in 16.16)
// scales and no rotation.
void CTextLayer::COneLine::COneBlock::reset() {
    set_left(x);
    set_top(y);
    set_alpha(255);
    set_xscale(0x10000);
    set_yscale(0x10000);
    set_rotate(0);
}

// Keeps the position in x and y as well as on the object, so that reset can return to it later.
void CTextLayer::COneLine::COneBlock::place(int px, int py) {
    x = px;
    y = py;
    set_left(px);
    set_top(py);
}

// Ruby characters are prepared and drawn before the main ones.
void CTextLayer::COneLine::COneBlock::on_prepare(const CMatrix2D& world, float opacity, int) {
    for (const CharPtr& c : ruby) c->prepare(world, opacity);
    for (const CharPtr& c : main) c->prepare(world, opacity);
}

void CTextLayer::COneLine::COneBlock::on_draw(const CMatrix2D& world, float opacity, int) {
    for (const CharPtr& c : ruby) c->draw(world, opacity);
    for (const CharPtr& c : main) c->draw(world, opacity);
}

// Mixes in each character's content signature, ruby first and then main, in the same order as
// drawing.
uint64_t CTextLayer::COneLine::COneBlock::signature() const {
    uint64_t h = get_content_signature();
    for (const CharPtr& c : ruby) h = mix_signature(h, c->get_content_signature());
    for (const CharPtr& c : main) h = mix_signature(h, c->get_content_signature());
    return h;
}

// ---- blocks ----

bool CTextLayer::CLayout::kinsoku_member(const std::vector<std::string>& set, std::string_view ch) const {
    // Matches the block's whole text against each entry exactly; no prefix or partial match
    // counts.
    return std::find(set.begin(), set.end(), ch) != set.end();
}

// Each character takes the next value of m_counter as its sequence, in the order the characters
// are made, and effects number the characters by it.
void CTextLayer::render_character(COneChar& c, uint16_t code, bool ruby) {
    const CTextProperty& p = m_property;
    c.sequence = m_counter++;
    c.is_ruby = ruby;
    const CClippedSurface glyph = m_fonts->render_glyph(code, p.color, p.shadowcolor, p.outlinecolor);
    if (!glyph.empty() && glyph.width > 0 && glyph.height > 0) {
        c.set_image(glyph.surface);
        c.set_clip(CRect::from_size(glyph.x, glyph.y, glyph.width, glyph.height));
        // The anchor is the glyph's centre, so the character scales and rotates about its middle.
        c.set_anchorx(glyph.width / 2);
        c.set_anchory(glyph.height / 2);
        c.set_layermode(p.layermode);
        // For example, a glyph 24 wide with kerning 2 advances 26; ruby characters use rubykerning
        // instead.
        c.advance = glyph.width + (ruby ? p.rubykerning : p.kerning);
    }
    c.base_alpha = std::clamp(p.alpha, 0, 255);
    c.base_xscale = p.xscale;
    c.base_yscale = p.yscale;
    // The C++ remainder keeps the sign, so 450 becomes 90 while -30 stays -30.
    c.base_rotate = p.rotate % 360;
    c.reset();
}

CTextLayer::CLayout::BlockPtr CTextLayer::CLayout::make_spacer(int width) {
    auto b = std::make_shared<COneBlock>();
    b->spacer = true;
    b->width = width;
    return b;
}

CTextLayer::CLayout::BlockPtr CTextLayer::CLayout::make_block(std::string_view text, std::string_view ruby) {
    const CTextProperty& p = m.m_property;
    CFontRenderer& fonts = *m.m_fonts;
    auto b = std::make_shared<COneBlock>();
    b->text = std::string(text);
    b->color = p.color;
    b->shadowcolor = p.shadowcolor;
    b->outlinecolor = p.outlinecolor;
    b->style = p.style;

    // Line-break classes are looked up only when char_length over the text equals its byte size.
    // They are not looked up for the first block after new_line, which sets m_skip_next_check, and
    // the flag is cleared below in either case.
    const CodePage cp = code_page_of(m.m_code_mode);
    if (!text.empty() && !m.m_skip_next_check &&
        char_length(cp, text.data(), text.data() + text.size()) == text.size()) {
        if (kinsoku_member(m.m_head, text)) b->kinsoku |= COneBlock::kNoLineStart;
        if (kinsoku_member(m.m_foot, text)) b->kinsoku |= COneBlock::kNoLineEnd;
        bool opens = false;
        // An opener of any indent pair wins; otherwise only the innermost pending closer, the back
        // of m_indent_closers, can mark the block as closing an indentation.
        for (const auto& [open, close] : m.m_indent_pairs)
            if (open == text) opens = true;
        if (opens) b->kinsoku |= COneBlock::kOpensIndent;
        else if (!m.m_indent_closers.empty() && m.m_indent_closers.back() == text)
            b->kinsoku |= COneBlock::kClosesIndent;
    }
    m.m_skip_next_check = false;

    const bool bold = (p.style & kStyleBold) != 0, italic = (p.style & kStyleItalic) != 0;
    const bool underline = (p.style & kStyleUnderline) != 0, strikeout = (p.style & kStyleStrikeout) != 0;
    // Makes the characters of one row; returns the sum of their advances.
    auto make_row = [&](std::string_view row, const std::string& face, uint8_t size, bool is_ruby,
                        std::vector<CharPtr>& out) {
        int total = 0;
        if (size == 0 || row.empty()) return total;
        // set_font is called only when the face, size or a style flag differs from the current
        // font, but shadow and outline are set again for every row.
        if (!fonts.has_font() || fonts.get_face() != face || fonts.get_size() != size || fonts.is_bold() != bold ||
            fonts.is_italic() != italic || fonts.is_underline() != underline || fonts.is_strikeout() != strikeout)
            (void)fonts.set_font(face, kShiftJisCharset, size, bold, italic, underline, strikeout);
        fonts.set_shadow((p.style & kStyleShadow) != 0);
        fonts.set_outline((p.style & kStyleOutline) != 0);
        const char* s = row.data();
        const char* end = s + row.size();
        while (s < end) {
            int length = 0;
            const uint16_t code = fonts.decode_char(s, end, &length);
            // Never stand still, never step past the text.
            length = std::clamp<int>(length, 1, int(end - s));
            s += length;
            CharPtr c = m.make_character(code, is_ruby);
            total += c->advance;
            out.push_back(std::move(c));
        }
        return total;
    };
    const int main_total = make_row(text, p.face, p.size, false, b->main);
    const int ruby_total = make_row(ruby, p.rubyface, p.rubysize, true, b->ruby);
    // The trailing kerning of the last character is not counted: three characters of 24 with
    // kerning 2 total 78, so mw is 76.
    const int mw = b->main.empty() ? 0 : main_total - p.kerning;
    const int rw = b->ruby.empty() ? 0 : ruby_total - p.rubykerning;

    // Lays a row out one after another from 0, or spread with equal gaps at both ends
    // and between its characters over `extra` pixels.
    auto place_row = [](std::vector<CharPtr>& row, int y, int extra) {
        // For example, two ruby characters of advance 8 with extra 30 get a gap of 10 and land at
        // 10 and 28, which leaves 10 after the last one.
        const double gap = row.empty() ? 0.0 : double(extra) / double(row.size() + 1);
        int before = 0;
        for (size_t i = 0; i < row.size(); ++i) {
            row[i]->place(int(gap * double(i + 1) + double(before)), y);
            before += row[i]->advance;
        }
    };
    const int shadow = (p.style & kStyleShadow) ? 1 : 0, outline = (p.style & kStyleOutline) ? 2 : 0;
    // The main row starts below the ruby row and the spacing, plus 1 pixel for shadow and 2 for
    // outline.
    const int main_y = p.spacetop + p.rubysize + p.spacemiddle + shadow + outline;
    // The wider row sets the block width and starts at 0, and the narrower row is spread across
    // the difference between the two widths.
    if (rw > mw) {
        b->width = ruby_total;
        place_row(b->ruby, p.spacetop, 0);
        place_row(b->main, main_y, rw - mw);
    } else {
        b->width = main_total;
        place_row(b->ruby, p.spacetop, mw - rw);
        place_row(b->main, main_y, 0);
    }
    // This is the same formula as empty_line_height, so any block made with the current properties
    // is exactly one empty line tall.
    b->height = p.spacetop + p.rubysize + p.spacemiddle + p.size + p.spacebottom + p.style_extra();
    b->set_anchorx(b->width / 2);
    b->set_anchory(b->height / 2);
    return b;
}

// ---- lines ----

int CTextLayer::CLayout::empty_line_height() const {
    const CTextProperty& p = m.m_property;
    return p.spacetop + p.rubysize + p.spacemiddle + p.size + p.spacebottom + p.style_extra();
}

void CTextLayer::CLayout::recount_summed_height() {
    int sum = 0;
    // Every line except the last, which is the current one, is summed; this is how m_summed_height
    // is defined everywhere else.
    for (size_t i = 0; i + 1 < m.m_lines.size(); ++i) sum += m.m_lines[i]->height;
    m.m_summed_height = sum;
}

// True only while the page still holds its first line and that line has no text block.
bool CTextLayer::CLayout::page_empty() const { return m.m_lines.size() == 1 && !m.m_lines.back()->has_text(); }

void CTextLayer::CLayout::start_line() {
    LinePtr line = m.make_line();
    // A new line begins with a spacer as wide as the innermost indentation, so the text lines up
    // under the opener.
    if (!m.m_indent_positions.empty()) {
        BlockPtr spacer = make_spacer(m.m_indent_positions.back());
        line->width = spacer->width;
        line->blocks.push_back(std::move(spacer));
    }
    m.m_lines.push_back(std::move(line));
}

void CTextLayer::CLayout::finalise(COneLine& line) {
    const CTextProperty& p = m.m_property;
    int width = 0, height = 0, chars = 0;
    for (const BlockPtr& b : line.blocks) {
        width += b->width;
        height = std::max(height, b->height);
        chars += int(b->main.size());
    }
    line.width = width;
    line.chars = chars;
    // A line with only an indentation is an empty line.
    line.height = line.has_text() ? height : empty_line_height();

    TextAlign align = p.align;
    // With fewer than two blocks there is no gap to spread across, and the division below would be
    // by zero.
    if (align == TextAlign::Equalize && line.blocks.size() < 2) align = TextAlign::Left;
    const int room = p.width - width;
    int x = 0;
    if (align == TextAlign::Center) x = room / 2;
    else if (align == TextAlign::Right) x = room;
    // The first block sits at 0 and the last ends at p.width: with three blocks and room 100, the
    // gap is 50 and the blocks shift by 0, 50 and 100.
    const double gap = align == TextAlign::Equalize ? double(room) / double(line.blocks.size() - 1) : 0.0;
    int before = 0;
    for (size_t k = 0; k < line.blocks.size(); ++k) {
        COneBlock& b = *line.blocks[k];
        const int bx = align == TextAlign::Equalize ? int(double(before) + double(k) * gap) : x + before;
        // Blocks are aligned at the bottom of the line, so a shorter block without ruby sits on
        // the same baseline.
        b.place(bx, line.height - b.height);
        before += b.width;
    }
    line.set_rotate(p.vertical ? 90 : 0);
    // Any change to a line means finish must run again before the layer counts as laid out.
    m.m_laid_out = false;
}

void CTextLayer::CLayout::new_line() {
    m.m_laid_out = false;
    // The first block made after this is given no line-break class.
    m.m_skip_next_check = true;
    finalise(current());
    m.m_summed_height += current().height;
    start_line();
}

int CTextLayer::CLayout::add_block(const BlockPtr& block, bool pulled, int depth) {
    const CTextProperty& p = m.m_property;
    m.m_laid_out = false;
    COneLine& line = current();
    // Past kMaxDepth, the block is appended without any wrapping, overflow or line-start step.
    if (depth >= kMaxDepth) {
        line.blocks.push_back(block);
        line.width += block->width;
        return kPlaced;
    }

    // Wrap.
    if (int64_t(line.width) + block->width > p.width) {
        // The blocks that may not end a line go down with this one, as long as a block of
        // text stays behind (an indentation alone would make the same line again).
        size_t keep_from = line.blocks.size();
        int text_left = line.text_blocks();
        // For example, on a line "A B 「" where 「 may not end a line, keep_from drops from 3 to 2
        // and 「 moves down with the new block. At least one text block always stays behind, and
        // the loop stops at a spacer.
        while (keep_from >= 2 && text_left >= 2 && !line.blocks[keep_from - 1]->spacer &&
               (line.blocks[keep_from - 1]->kinsoku & COneBlock::kNoLineEnd)) {
            --keep_from;
            --text_left;
        }
        // The page must hold the next line before anything leaves this one, or the
        // blocks taken off would be lost.
        int stays_height = 0, next_height = block->height;
        for (size_t i = 0; i < keep_from; ++i) stays_height = std::max(stays_height, line.blocks[i]->height);
        for (size_t i = keep_from; i < line.blocks.size(); ++i)
            next_height = std::max(next_height, line.blocks[i]->height);
        // A line left with no text still takes up a whole empty line.
        if (!line.has_text()) stays_height = empty_line_height();
        // This check runs before the line is split, so on kOverflow or kTooWide the current line
        // is left unchanged.
        if (int64_t(m.m_summed_height) + stays_height + next_height > p.height)
            return page_empty() ? kTooWide : kOverflow;

        std::vector<BlockPtr> kept(line.blocks.begin() + std::ptrdiff_t(keep_from), line.blocks.end());
        line.blocks.resize(keep_from);
        finalise(line);
        m.m_summed_height += line.height;
        start_line();
        if (!m.m_indent_positions.empty()) {
            COneLine& fresh = current();
            // If the indentation plus the block would be wider than the page, the innermost
            // indentation and its closer are popped, and the spacer is rebuilt for the next outer
            // one, if there is one.
            if (int64_t(m.m_indent_positions.back()) + block->width > p.width) {
                // The indentation leaves no room: drop it, and its spacer.
                m.m_indent_positions.pop_back();
                m.m_indent_closers.pop_back();
                fresh.blocks.clear();
                fresh.width = 0;
                if (!m.m_indent_positions.empty()) {
                    BlockPtr spacer = make_spacer(m.m_indent_positions.back());
                    fresh.width = spacer->width;
                    fresh.blocks.push_back(std::move(spacer));
                }
            }
        }
        // The carried blocks go first, each one level deeper. On the first one that fails, the
        // blocks already re-added stay on the new line.
        for (const BlockPtr& k : kept) {
            const int r = add_block(k, false, depth + 1);
            if (r != kPlaced) return r;
        }
        return add_block(block, pulled, depth + 1);
    }

    // Overflow; a block taller than the page never fits any page.
    if (int64_t(m.m_summed_height) + block->height > p.height) return page_empty() ? kTooWide : kOverflow;

    // Line start.
    if (m.m_lines.size() >= 2 && (block->kinsoku & COneBlock::kNoLineStart) && !line.has_text()) {
        // Reached only when a block that may not start a line arrives while the current line has
        // no text and a line exists above it.
        COneLine& prev = *m.m_lines[m.m_lines.size() - 2];
        // Hanging appends the block to the line above even past p.width. Once that line is wider
        // than p.width, no further block hangs there, and a block that was just pulled down never
        // hangs back.
        if (p.hung && !pulled && prev.width != 0 && prev.width <= p.width) {
            prev.blocks.push_back(block);
            finalise(prev);
            recount_summed_height();
            return kPlaced;
        }
        // Otherwise the previous line's last block comes down with pulled set and goes first on
        // this line, so the current block never starts it. Heights are summed again because the
        // previous line may have become shorter.
        if (prev.text_blocks() > 1) {
            BlockPtr last = prev.blocks.back();
            prev.blocks.pop_back();
            prev.width -= last->width;
            const int r = add_block(last, true, depth + 1);
            finalise(prev);
            recount_summed_height();
            if (r != kPlaced) return r;
            return add_block(block, pulled, depth + 1);
        }
    }

    // The normal case: append, and grow the line to the tallest block so far.
    line.blocks.push_back(block);
    line.width += block->width;
    line.height = std::max(line.height, block->height);
    return kPlaced;
}

void CTextLayer::CLayout::finish() {
    const CTextProperty& p = m.m_property;
    COneLine& cur = current();
    // A current line without text is not finalised, so its width and height stay as they are.
    if (cur.has_text()) finalise(cur);
    int y = 0, widest = 0;
    for (const LinePtr& line : m.m_lines) {
        // Lines are stacked from p.top, each one placed below the sum of the heights above it.
        line->set_left(p.left);
        line->set_top(p.top + y);
        if (p.vertical) {
            // A vertical line turns about the point that makes the first line the
            // rightmost column of the rectangle (`height` across the columns, `width`
            // down them), ruby on the right, and each further line the next column left.
            line->set_anchorx(p.height / 2);
            line->set_anchory(p.height / 2 - y);
        } else {
            line->set_anchorx(0);
            line->set_anchory(0);
        }
        line->set_rotate(p.vertical ? 90 : 0);
        y += line->height;
        widest = std::max(widest, line->width);
    }
    if (p.anchorcenter) {
        // With p.width 640 and a widest line of 400, the anchor is 200 for Left, 440 for Right,
        // and 320 otherwise.
        m.set_anchorx(p.align == TextAlign::Left    ? widest / 2
                      : p.align == TextAlign::Right ? p.width - widest / 2
                                                    : p.width / 2);
        m.set_anchory(m.text_height() / 2);
    } else {
        m.set_anchorx(p.entireanchorx);
        m.set_anchory(p.entireanchory);
    }
    m.set_alpha(std::clamp(p.entirealpha, 0, 255));
    m.set_xscale(p.entirexscale);
    m.set_yscale(p.entireyscale);
    m.set_rotate(p.entirerotate);
    m.set_layermode(p.layermode);
    m.set_visible(p.visible);
    // Set only here; add_block, finalise and new_line clear it again.
    m.m_laid_out = true;
}

} // namespace corvane
