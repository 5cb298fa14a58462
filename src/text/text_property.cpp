/*
 * Holds a text layer's settings and moves them between three forms: tag parameters, a
 * comma-separated text, and a saved record. apply reads the keys that are present and leaves the
 * other fields as they are, mapping the words for layer mode, alignment and style through small
 * word tables. to_text writes every field back, with scales as percentages, colours as hex and
 * style as a list of words. serialize and deserialize store each field under a fixed field id, and
 * operator== compares every field.
 */
#include "text/text_property.h"

#include <cinttypes>
#include <cstdio>
#include <string_view>
#include <tuple>

#include "base/hex.h"
#include "display/corvane_layer.h"

namespace corvane {

// "ＭＳ ゴシック" in Shift_JIS.
const char kDefaultFace[] = "\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E";

namespace {

// Field ids of the saved record.
enum : int {
    // deserialize looks each field up by its id, so a value saved under an id can only be read
    // back through that same id.
    kFieldFace = 1, kFieldRubyface, kFieldLeft, kFieldTop, kFieldWidth, kFieldHeight,
    kFieldEntireAnchorX, kFieldEntireAnchorY, kFieldAnchorCenter, kFieldEntireAlpha,
    kFieldEntireXScale, kFieldEntireYScale, kFieldEntireRotate, kFieldLayerMode, kFieldVisible,
    kFieldAlpha, kFieldXScale, kFieldYScale, kFieldRotate, kFieldSize, kFieldRubysize,
    kFieldSpaceTop, kFieldSpaceMiddle, kFieldSpaceBottom, kFieldColor, kFieldShadowColor,
    kFieldOutlineColor, kFieldAlign, kFieldStyle, kFieldVertical, kFieldHung,
    kFieldKerning = 33, kFieldRubyKerning = 34,
};

// Pairs a word used in tag text with the integer value it stands for.
struct CWord {
    std::string_view name;
    int value;
};

constexpr CWord kLayerModes[] = {{"normal", 0}, {"add", 1}, {"multiply", 2}, {"screen", 4}};
constexpr CWord kAligns[] = {{"left", 0}, {"center", 1}, {"right", 2}, {"equalize", 3}};
// The single flags in their text order; "outline_shadow" is read only.
constexpr CWord kStyles[] = {{"single", kStyleSingle},       {"shadow", kStyleShadow},
                             {"outline", kStyleOutline},     {"bold", kStyleBold},
                             {"italic", kStyleItalic},       {"underline", kStyleUnderline},
                             {"strikeout", kStyleStrikeout}};

// Returns the first entry with that exact word, or null, which the callers use to leave the field
// unchanged.
template <size_t N>
const CWord* find_word(const CWord (&words)[N], std::string_view name) {
    for (const CWord& w : words)
        if (w.name == name) return &w;
    return nullptr;
}

// An unknown value falls back to the table's first word, so to_text writes "normal" or "left" for
// it.
template <size_t N>
std::string_view word_of(const CWord (&words)[N], int value) {
    for (const CWord& w : words)
        if (w.value == value) return w.name;
    return words[0].name;
}

// The value goes through int64 so the multiplication by 100 cannot overflow. 0x10000 gives 100 and
// 0x8000 gives 50, and fractions are truncated toward zero.
int percent_of(int32_t fixed) { return int(int64_t(fixed) * 100 / 65536); }

// Splits on commas and ORs the flags together: "bold,shadow" gives 8|2 = 10. Unknown words, and an
// empty list, add nothing.
uint32_t parse_style(std::string_view list) {
    uint32_t style = 0;
    while (true) {
        const size_t comma = list.find(',');
        const std::string_view word = list.substr(0, comma);
        if (word == "outline_shadow") style |= kStyleShadow | kStyleOutline;
        else if (const CWord* w = find_word(kStyles, word)) style |= uint32_t(w->value);
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    return style;
}

} // namespace

void CTextProperty::apply(const CScriptBlock::Params& params) {
    // Returns null for an absent key, so each read_ helper below leaves its field untouched when
    // its key is missing.
    auto find = [&](std::string_view key) -> const std::string* {
        auto it = params.find(key);
        return it == params.end() ? nullptr : &it->second;
    };
    auto read_int = [&](std::string_view key, int32_t& field) {
        if (const std::string* v = find(key)) field = script_atoi(*v);
    };
    auto read_bool = [&](std::string_view key, bool& field) {
        if (const std::string* v = find(key)) field = script_atoi(*v) != 0;
    };
    auto read_percent = [&](std::string_view key, int32_t& field) {
        // Scripts give percentages, and to_text turns the stored value back into one with
        // percent_of.
        if (const std::string* v = find(key)) field = percent_to_fixed(script_atoi(*v));
    };
    auto read_color = [&](std::string_view key, uint32_t& field) {
        if (const std::string* v = find(key)) field = parse_hex_u32(*v, HexOverflow::Wrap);
    };
    auto read_size = [&](std::string_view key, uint8_t& field) {
        // The narrowing to uint8_t wraps modulo 256, so a size of 300 is stored as 44.
        if (const std::string* v = find(key)) field = uint8_t(script_atoi(*v));
    };

    read_int("left", left);
    read_int("top", top);
    read_int("width", width);
    read_int("height", height);
    read_int("entireanchorx", entireanchorx);
    read_int("entireanchory", entireanchory);
    read_bool("anchorcenter", anchorcenter);
    read_int("entirealpha", entirealpha);
    read_percent("entirexscale", entirexscale);
    read_percent("entireyscale", entireyscale);
    read_int("entirerotate", entirerotate);
    // An unknown layer mode word leaves layermode as it was; the same holds for align below.
    if (const std::string* v = find("layermode"))
        if (const CWord* w = find_word(kLayerModes, *v)) layermode = LayerMode(w->value);
    read_bool("visible", visible);
    read_int("alpha", alpha);
    read_percent("xscale", xscale);
    read_percent("yscale", yscale);
    read_int("rotate", rotate);
    if (const std::string* v = find("face")) face = *v;
    if (const std::string* v = find("rubyface")) rubyface = *v;
    read_size("size", size);
    read_size("rubysize", rubysize);
    read_int("spacetop", spacetop);
    read_int("spacemiddle", spacemiddle);
    read_int("spacebottom", spacebottom);
    read_int("kerning", kerning);
    read_int("rubykerning", rubykerning);
    read_color("color", color);
    read_color("shadowcolor", shadowcolor);
    read_color("outlinecolor", outlinecolor);
    if (const std::string* v = find("align"))
        if (const CWord* w = find_word(kAligns, *v)) align = TextAlign(w->value);
    // A present style replaces the whole flag set; it is not merged with the old one.
    if (const std::string* v = find("style")) style = parse_style(*v);
    read_bool("vertical", vertical);
    read_bool("hung", hung);
}

std::string CTextProperty::to_text() const {
    // The output begins with "font", followed by pairs of name and value, each preceded by a
    // comma.
    std::string out = "font";
    auto add = [&](std::string_view name, std::string_view value) {
        out += ',';
        out += name;
        out += ',';
        out += value;
    };
    auto add_int = [&](std::string_view name, int64_t v) { add(name, std::to_string(v)); };
    auto add_hex = [&](std::string_view name, uint32_t v) {
        char buf[16];
        // At least six lowercase hex digits, zero-padded: 0xFF becomes "0000ff".
        std::snprintf(buf, sizeof buf, "%06" PRIx32, v);
        add(name, buf);
    };
    add_int("left", left);
    add_int("top", top);
    add_int("width", width);
    add_int("height", height);
    add_int("entirealpha", entirealpha);
    add_int("entireanchorx", entireanchorx);
    add_int("entireanchory", entireanchory);
    add_int("entirerotate", entirerotate);
    add_int("alpha", alpha);
    add_int("rotate", rotate);
    add_int("size", size);
    add_int("rubysize", rubysize);
    add_int("spacetop", spacetop);
    add_int("spacemiddle", spacemiddle);
    add_int("spacebottom", spacebottom);
    add_int("kerning", kerning);
    add_int("rubykerning", rubykerning);
    // The 16.16 scales are written back as percentages, the same unit that apply reads.
    add_int("entirexscale", percent_of(entirexscale));
    add_int("entireyscale", percent_of(entireyscale));
    add_int("xscale", percent_of(xscale));
    add_int("yscale", percent_of(yscale));
    add_hex("color", color);
    add_hex("shadowcolor", shadowcolor);
    add_hex("outlinecolor", outlinecolor);
    add("face", face);
    add("rubyface", rubyface);
    add_int("anchorcenter", anchorcenter ? 1 : 0);
    add_int("visible", visible ? 1 : 0);
    add_int("vertical", vertical ? 1 : 0);
    add_int("hung", hung ? 1 : 0);
    // Enums are written as their words, which find_word in apply accepts again.
    add("layermode", word_of(kLayerModes, int(layermode)));
    add("align", word_of(kAligns, int(align)));
    // Style words follow the order of kStyles and are joined by a backslash-escaped comma. No
    // combination word is written out, so shadow together with outline appears as two words.
    out += ",style,";
    bool first = true;
    for (const CWord& w : kStyles) {
        if (!(style & uint32_t(w.value))) continue;
        if (!first) out += "\\,";
        out += w.name;
        first = false;
    }
    return out;
}

bool CTextProperty::operator==(const CTextProperty& o) const {
    // std::tie compares references to the fields member by member, so every listed field must be
    // equal.
    auto fields = [](const CTextProperty& p) {
        return std::tie(p.left, p.top, p.width, p.height, p.entireanchorx, p.entireanchory, p.anchorcenter,
                        p.entirealpha, p.entirexscale, p.entireyscale, p.entirerotate, p.layermode, p.visible,
                        p.alpha, p.xscale, p.yscale, p.rotate, p.face, p.rubyface, p.size, p.rubysize, p.spacetop,
                        p.spacemiddle, p.spacebottom, p.kerning, p.rubykerning, p.color, p.shadowcolor,
                        p.outlinecolor, p.align, p.style, p.vertical, p.hung);
    };
    return fields(*this) == fields(o);
}

int CTextProperty::style_extra() const {
    // For example, shadow alone gives 2, outline alone gives 4, and both together give 6.
    return ((style & kStyleShadow) ? 2 : 0) + ((style & kStyleOutline) ? 4 : 0);
}

void CTextProperty::serialize(CArchive& ar) const {
    // Each field is written under its own id; deserialize reads the same ids in the same order.
    ar.write(kFieldFace, face);
    ar.write(kFieldRubyface, rubyface);
    ar.write(kFieldLeft, left);
    ar.write(kFieldTop, top);
    ar.write(kFieldWidth, width);
    ar.write(kFieldHeight, height);
    ar.write(kFieldEntireAnchorX, entireanchorx);
    ar.write(kFieldEntireAnchorY, entireanchory);
    ar.write(kFieldAnchorCenter, anchorcenter);
    ar.write(kFieldEntireAlpha, entirealpha);
    ar.write(kFieldEntireXScale, entirexscale);
    ar.write(kFieldEntireYScale, entireyscale);
    ar.write(kFieldEntireRotate, entirerotate);
    ar.write(kFieldLayerMode, int32_t(layermode));
    ar.write(kFieldVisible, visible);
    ar.write(kFieldAlpha, alpha);
    ar.write(kFieldXScale, xscale);
    ar.write(kFieldYScale, yscale);
    ar.write(kFieldRotate, rotate);
    ar.write(kFieldSize, size);
    ar.write(kFieldRubysize, rubysize);
    ar.write(kFieldSpaceTop, spacetop);
    ar.write(kFieldSpaceMiddle, spacemiddle);
    ar.write(kFieldSpaceBottom, spacebottom);
    ar.write(kFieldColor, color);
    ar.write(kFieldShadowColor, shadowcolor);
    ar.write(kFieldOutlineColor, outlinecolor);
    ar.write(kFieldAlign, int32_t(align));
    ar.write(kFieldStyle, style);
    ar.write(kFieldVertical, vertical);
    ar.write(kFieldHung, hung);
    ar.write(kFieldKerning, kerning);
    ar.write(kFieldRubyKerning, rubykerning);
}

void CTextProperty::deserialize(CArchive& ar) {
    // A field missing from the record (or cut short) keeps its value.
    (void)ar.read(kFieldFace, face);
    (void)ar.read(kFieldRubyface, rubyface);
    (void)ar.read(kFieldLeft, left);
    (void)ar.read(kFieldTop, top);
    (void)ar.read(kFieldWidth, width);
    (void)ar.read(kFieldHeight, height);
    (void)ar.read(kFieldEntireAnchorX, entireanchorx);
    (void)ar.read(kFieldEntireAnchorY, entireanchory);
    (void)ar.read(kFieldAnchorCenter, anchorcenter);
    (void)ar.read(kFieldEntireAlpha, entirealpha);
    (void)ar.read(kFieldEntireXScale, entirexscale);
    (void)ar.read(kFieldEntireYScale, entireyscale);
    (void)ar.read(kFieldEntireRotate, entirerotate);
    // The mode is written to layermode only when it is one of the four values in kLayerModes.
    int32_t mode = 0;
    // Only the modes a text layer knows; a damaged record keeps the field.
    if (!ar.read(kFieldLayerMode, mode) && (mode == 0 || mode == 1 || mode == 2 || mode == 4))
        layermode = LayerMode(mode);
    (void)ar.read(kFieldVisible, visible);
    (void)ar.read(kFieldAlpha, alpha);
    (void)ar.read(kFieldXScale, xscale);
    (void)ar.read(kFieldYScale, yscale);
    (void)ar.read(kFieldRotate, rotate);
    (void)ar.read(kFieldSize, size);
    (void)ar.read(kFieldRubysize, rubysize);
    (void)ar.read(kFieldSpaceTop, spacetop);
    (void)ar.read(kFieldSpaceMiddle, spacemiddle);
    (void)ar.read(kFieldSpaceBottom, spacebottom);
    (void)ar.read(kFieldColor, color);
    (void)ar.read(kFieldShadowColor, shadowcolor);
    (void)ar.read(kFieldOutlineColor, outlinecolor);
    // Only the four values of TextAlign, 0 to 3, are taken; anything else leaves align unchanged.
    int32_t align_value = 0;
    if (!ar.read(kFieldAlign, align_value) && align_value >= 0 && align_value <= 3)
        align = TextAlign(align_value);
    (void)ar.read(kFieldStyle, style);
    (void)ar.read(kFieldVertical, vertical);
    (void)ar.read(kFieldHung, hung);
    (void)ar.read(kFieldKerning, kerning);
    (void)ar.read(kFieldRubyKerning, rubykerning);
}

} // namespace corvane
