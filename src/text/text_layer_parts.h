#pragma once
// The parts of a text layer's page: lines of blocks of characters. Each is a display
// object positioned inside its parent, so a line, a block or a character can be moved,
// faded, scaled and turned by itself (effects act on characters or whole blocks).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "display/layer.h"
#include "text/text_layer.h"

namespace corvane {

class CTextLayer::COneLine : public CDisplayObject {
public:
    class COneBlock;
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

class CTextLayer::COneLine::COneBlock : public CDisplayObject {
public:
    class COneChar;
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

class CTextLayer::COneLine::COneBlock::COneChar : public CLayer {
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

} // namespace corvane
