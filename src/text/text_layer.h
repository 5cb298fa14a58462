#pragma once
// A text layer: a display object that lays script text out as positioned character
// images, a unit at a time, inside a fixed rectangle with Japanese line-breaking rules
// (kinsoku: carrying, hanging, pulling down, indentation), ruby, alignment and vertical
// lines, and reveals or hides its characters with per-character tweens.
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "display/display_object.h"
#include "display/layer.h"
#include "fonts/font.h"
#include "text/text_property.h"

namespace corvane {

class CFontRenderer;
class CTweenRegistry;
class IGraphicsRenderer;

// One row of an effect list (`scetween`): a character property eased from or to its
// value plus `diff`.
struct CTextTween {
    enum Property : int32_t { Left = 0, Top = 1, Alpha = 2, XScale = 3, YScale = 4, Rotate = 5 };
    int32_t property = Alpha;
    bool entire = false;       // on whole blocks instead of characters
    int32_t ease = 0;          // easing type of the tween module
    int32_t diff = 0;          // a percentage for the scales
    int32_t delay = 0;         // ms per order step
    int32_t time = 0;          // ms
    bool randomdelay = false;  // characters (or blocks) start in random order
    bool in = true;            // "in": from value + diff to value; "out": value to value + diff

    bool operator==(const CTextTween&) const = default;
};
using CTextTweenList = std::vector<CTextTween>;

class CTextLayer : public CDisplayObject {
public:
    // Results of add_text and add_unit besides the character counter.
    static constexpr int kTooWide = -1;  // the unit is wider than the text rectangle
    static constexpr int kOverflow = -2; // the text rectangle is full

    // `fonts`: the message layer's font renderer; `renderer` draws the character images;
    // character tweens run in `tweens`; `random` orders randomdelay effects. The
    // registry and generator outlive the layer (the engine's).
    CTextLayer(std::shared_ptr<CFontRenderer> fonts, std::shared_ptr<IGraphicsRenderer> renderer,
               CTweenRegistry& tweens, std::mt19937& random);
    ~CTextLayer() override;

    // The current properties; new characters and blocks use them. Setting them applies
    // the layer-wide ones (position, anchor, alpha, scale, rotation, mode, visibility)
    // at the next Finish.
    const CTextProperty& property() const { return m_property; }
    void set_property(const CTextProperty& property);

    CodeMode code_mode() const;
    // Also sets the font renderer's mode and restores the default prohibit sets.
    void set_code_mode(CodeMode mode);
    // Each element one character (its bytes); an empty set is replaced by its default.
    void set_prohibit(const std::vector<std::string>& head, const std::vector<std::string>& foot);
    void restore_default_prohibit();
    // Opening -> closing character pairs; `range`: 0 = no limit; `nest`: indents nest.
    void set_indent(const std::vector<std::pair<std::string, std::string>>& pairs, int range, bool nest);

    // Cuts `text` into units and adds them. Returns the character counter, kTooWide or
    // kOverflow; then `*rest` (when given) is the offset in `text` of the unit that was
    // not placed, and the counter is as before that unit.
    int add_text(std::string_view text, size_t* rest = nullptr);
    // One unit (a block) with optional ruby; "\n" is a line break.
    int add_unit(std::string_view text, std::string_view ruby);
    void new_line();

    // Places the click-wait glyph as if it were one more character after the text
    // (`glyph`: a display object the caller made a child of this layer's parent space;
    // its size is width x height).
    void place_glyph(IDisplayObject& glyph, int width, int height);

    // Hides and discards the page: with a non-empty list the lines play it and stay
    // drawn until it ends; then a new empty page (indentation survives).
    virtual void page_clear(const CTextTweenList& hide);
    void page_clear_now() { page_clear({}); }
    // Applies `list` to the characters made since the last reveal (`continued`) or to
    // all of them; the last reveal becomes the character counter.
    void start_effect(const CTextTweenList& list, bool continued);
    void stop_effects();
    void stop_effects_and_mark_changed();
    bool effects_complete() const;
    bool outgoing_complete() const;
    // Every running character tween jumps to its end (the rest of the text at once).
    void finish_effects();

    int widest_line() const;
    int text_height() const;
    int character_count() const;

    // IDisplayObject: draws outgoing lines, then current ones (laying out first).
    void prepare(const CMatrix2D& parent, float opacity) override;
    void draw(const CMatrix2D& parent, float opacity) override;
    uint64_t get_content_signature() const override;
    int get_width() const override { return m_property.width; }
    int get_height() const override { return m_property.height; }

    // Where a character is now, read back for checks and tools (lays out first): its
    // line, its image's top-left corner in the layer's space before the line's turn
    // (line + block + character positions) and its current properties.
    struct CCharInfo {
        int line = 0;
        int x = 0, y = 0;
        int width = 0, height = 0;  // the image, 0 without one
        bool ruby = false;
        int sequence = 0;
        int alpha = 255;
        int32_t xscale = 0x10000, yscale = 0x10000;
        int rotate = 0;
        int block_alpha = 255;  // the alpha of its block (effects on whole blocks)
    };
    std::vector<CCharInfo> character_info();

    // The parts of a page: lines of blocks of characters. Each is a display object
    // positioned inside its parent, so a line, a block or a character can be moved,
    // faded, scaled and turned by itself (effects act on characters or whole blocks).
    class COneLine : public CDisplayObject {
    public:
        class COneBlock : public CDisplayObject {
        public:
            class COneChar : public CLayer {
            public:
                explicit COneChar(std::shared_ptr<IGraphicsRenderer> renderer) : CLayer(std::move(renderer)) {}

                int sequence = 0;  // the layer's character counter when it was made
                int advance = 0;
                bool is_ruby = false;
                // What the character was given, restored before an effect replays.
                int base_x = 0, base_y = 0, base_alpha = 255, base_rotate = 0;
                int32_t base_xscale = 0x10000, base_yscale = 0x10000;

                void place(int px, int py) {
                    base_x = px;
                    base_y = py;
                    set_left(px);
                    set_top(py);
                }
                void reset() {
                    set_left(base_x);
                    set_top(base_y);
                    set_alpha(base_alpha);
                    set_xscale(base_xscale);
                    set_yscale(base_yscale);
                    set_rotate(base_rotate);
                }
            };
            using CharPtr = std::shared_ptr<COneChar>;

            // Kinsoku flags.
            enum : int {
                kNoLineStart = 1,  // may not begin a line
                kNoLineEnd = 2,    // may not end a line
                kOpensIndent = 4,
                kClosesIndent = 8,
            };

            std::string text;
            std::vector<CharPtr> main;
            std::vector<CharPtr> ruby;
            int width = 0, height = 0;
            int x = 0, y = 0;  // inside the line (also its base position for effects)
            uint32_t color = 0, shadowcolor = 0, outlinecolor = 0, style = 0;
            int kinsoku = 0;
            bool spacer = false;  // the empty block that carries an indentation

            // Back to the position and look it was laid out with.
            void reset();
            void place(int px, int py);

            void on_prepare(const CMatrix2D& world, float opacity, int flags) override;
            void on_draw(const CMatrix2D& world, float opacity, int flags) override;
            uint64_t signature() const;
        };
        using BlockPtr = std::shared_ptr<COneBlock>;

        std::vector<BlockPtr> blocks;
        int width = 0;   // sum of the block widths
        int height = 0;  // the tallest block (set when finalised)
        int chars = 0;   // main characters

        // Blocks other than the indent spacer.
        int text_blocks() const;
        bool has_text() const { return text_blocks() != 0; }

        void on_prepare(const CMatrix2D& world, float opacity, int flags) override;
        void on_draw(const CMatrix2D& world, float opacity, int flags) override;
        uint64_t signature() const;
    };
    using LinePtr = std::shared_ptr<COneLine>;
    using BlockPtr = COneLine::BlockPtr;
    using COneChar = COneLine::COneBlock::COneChar;
    using CharPtr = COneLine::COneBlock::CharPtr;

    // Places a block made by make_block (layout rules, wrapping, overflow): 0, kTooWide
    // or kOverflow.
    virtual int add_block(const BlockPtr& block);
    // Per-frame work beyond the prepare pass (which lays out and delivers pointer
    // events): none for plain text.
    virtual void update() {}

protected:
    // Factories of the page's parts, so that a derived layer can make its own kinds. A
    // block is made with the current properties (its characters through
    // make_character); a character renders its glyph and takes the next sequence number.
    // The constructor makes the first line with this class's own make_line.
    virtual LinePtr make_line();
    virtual BlockPtr make_block(std::string_view text, std::string_view ruby);
    virtual CharPtr make_character(uint16_t code, bool ruby);
    // What make_character does to a character object of any kind.
    void render_character(COneChar& c, uint16_t code, bool ruby);
    // Finalises the current line, places the lines and applies the layer-wide properties;
    // runs whenever something changed before the layer is drawn or read back.
    virtual void finish();
    bool laid_out() const { return m_laid_out; }

    const std::shared_ptr<IGraphicsRenderer>& renderer() const { return m_renderer; }
    CTweenRegistry& tweens() const { return m_tweens; }

private:
    // The layout and effect algorithms (text/text_layout.h).
    class CLayout;

    bool handles_done(uint32_t handle) const;
    void on_prepare(const CMatrix2D& world, float opacity, int flags) override;
    void on_draw(const CMatrix2D& world, float opacity, int flags) override;

    CTextProperty m_property;
    std::shared_ptr<CFontRenderer> m_fonts;
    std::shared_ptr<IGraphicsRenderer> m_renderer;
    CTweenRegistry& m_tweens;
    std::mt19937& m_random;
    CodeMode m_code_mode = CodeMode::ShiftJis;

    std::vector<LinePtr> m_lines;      // the current page; the last one is the current line
    std::vector<LinePtr> m_outgoing;   // a cleared page playing its hide effect
    int m_summed_height = 0;           // lines before the current one
    int m_counter = 0;                 // characters made, main and ruby
    int m_last_reveal = 0;             // the counter at the last reveal

    std::vector<std::string> m_head, m_foot;  // prohibit sets
    std::vector<std::pair<std::string, std::string>> m_indent_pairs;
    int m_indent_range = 0;
    bool m_indent_nest = false;
    std::vector<int> m_indent_positions;
    std::vector<std::string> m_indent_closers;

    bool m_skip_next_check = false;
    bool m_laid_out = false;
    uint64_t m_layout_revision = 0;

    std::vector<uint32_t> m_running;           // character tweens of the current page
    std::vector<uint32_t> m_outgoing_running;  // those of the outgoing lines
};

} // namespace corvane
