#pragma once
// The text properties of a text layer (its rectangle, the layer-wide transform, and what
// each new character gets: faces, sizes, spacing, colours, style), how tag parameters
// change them, their text form for `var`, and their saved record.
#include <cstdint>
#include <string>

#include "gfx/layer_mode.h"
#include "save/archive.h"
#include "script/script_block.h"

namespace corvane {

// `style` flags.
enum : uint32_t {
    kStyleSingle = 1,
    kStyleShadow = 2,
    kStyleOutline = 4,
    kStyleBold = 8,
    kStyleItalic = 16,
    kStyleUnderline = 32,
    kStyleStrikeout = 64,
};

enum class TextAlign : int32_t { Left = 0, Center = 1, Right = 2, Equalize = 3 };

// The default face: the Japanese name of the MS Gothic system font, in Shift_JIS.
extern const char kDefaultFace[];

class CTextProperty : public ISerializable {
public:
    int32_t left = 0, top = 0, width = 640, height = 480;
    int32_t entireanchorx = 0, entireanchory = 0;
    bool anchorcenter = true;
    int32_t entirealpha = 255;
    int32_t entirexscale = 0x10000, entireyscale = 0x10000;  // 16.16
    int32_t entirerotate = 0;
    LayerMode layermode = LayerMode::Normal;
    bool visible = true;
    int32_t alpha = 255;
    int32_t xscale = 0x10000, yscale = 0x10000;  // 16.16
    int32_t rotate = 0;
    std::string face = kDefaultFace;
    std::string rubyface = kDefaultFace;
    uint8_t size = 24;
    uint8_t rubysize = 8;
    int32_t spacetop = 0, spacemiddle = 0, spacebottom = 0;
    int32_t kerning = 0, rubykerning = 0;
    uint32_t color = 0xFFFFFF, shadowcolor = 0x000000, outlinecolor = 0x000000;
    TextAlign align = TextAlign::Left;
    uint32_t style = 0;
    bool vertical = false;
    bool hung = true;

    // Each present parameter overwrites its field (the reading rules of `font`).
    void apply(const CScriptBlock::Params& params);
    // "font,left,0,top,0,..." (the form `var` functions return).
    std::string to_text() const;
    // Extra height a line gets from the style: 2 with shadow, 4 with outline.
    int style_extra() const;

    void serialize(CArchive& ar) const override;
    void deserialize(CArchive& ar) override;
    // Every field equal (the serialisable base has no state of its own).
    bool operator==(const CTextProperty& o) const;
};

} // namespace corvane
