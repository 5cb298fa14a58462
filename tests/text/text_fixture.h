#pragma once
// A text layer over a fake font whose glyphs are solid boxes: a single-byte code is
// size / 2 wide, any other code size wide, and every glyph is size high, so positions
// and pixels in the tests are exact.
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "display/pointer.h"
#include "fonts/font.h"
#include "fonts/font_renderer.h"
#include "gfx/software_renderer.h"
#include "text/text_layer.h"
#include "tween/tween_registry.h"

namespace corvane::test {

class CBoxFont : public CFont {
public:
    bool open(const std::string&, int, int size, bool, bool) override {
        m_size = uint8_t(size);
        return false;
    }
    bool get_glyph(uint16_t code, CGlyphBitmap& out) override {
        const int w = code < 0x100 ? m_size / 2 : m_size;
        m_pixels.assign(size_t(w) * m_size, 255);
        out = CGlyphBitmap{};
        out.pixels = m_pixels.data();
        out.advance = out.width = out.pitch = w;
        out.cell_height = out.height = m_size;
        return false;
    }

private:
    std::vector<uint8_t> m_pixels;
};

// Full-width characters in Shift_JIS.
inline const std::string A = "\x82\xA0", I = "\x82\xA2", U = "\x82\xA4", E = "\x82\xA6", O = "\x82\xA8";
inline const std::string kMaru = "\x81\x42";        // 。
inline const std::string kOpenBracket = "\x81\x75";  // 「
inline const std::string kCloseBracket = "\x81\x76"; // 」
inline const std::string kOpenParen = "\x81\x69";    // （

// The glyph cache is process-wide, keyed by face: this face is the box font's alone.
inline const char kBoxFace[] = "box";

class TextFixture {
public:
    TextFixture() {
        (void)renderer->initialize(nullptr, 160, 120);
        property.face = property.rubyface = kBoxFace;
        property.width = 96;
        layer.set_property(property);
    }
    // Changes properties as the font tag would.
    void set(const CScriptBlock::Params& params) {
        property.apply(params);
        layer.set_property(property);
    }
    // (line, x, y) of every main character, or of every ruby character.
    struct CPlace {
        int line, x, y;
        bool operator==(const CPlace&) const = default;
    };
    std::vector<CPlace> places(bool ruby = false) {
        std::vector<CPlace> out;
        for (const auto& c : layer.character_info())
            if (c.ruby == ruby) out.push_back({c.line, c.x, c.y});
        return out;
    }

    std::shared_ptr<CSoftwareRenderer> renderer = std::make_shared<CSoftwareRenderer>();
    std::shared_ptr<CTweenRegistry> tweens = std::make_shared<CTweenRegistry>();
    std::mt19937 random{7};
    std::shared_ptr<CFontRenderer> fonts = std::make_shared<CFontRenderer>(
        std::vector<std::shared_ptr<CFont>>{std::make_shared<CBoxFont>()}, renderer);
    CTextProperty property;
    CTextLayer layer{fonts, renderer, *tweens, random};
};

inline std::ostream& operator<<(std::ostream& os, const TextFixture::CPlace& p) {
    return os << "(" << p.line << ", " << p.x << ", " << p.y << ")";
}

// A pointer the test moves and clicks by hand; a click lasts while `edge` is set.
class CTestPointer : public IPointerInput {
public:
    void get_client_point(int& px, int& py) override {
        px = x;
        py = y;
    }
    bool is_left_down() override { return edge; }
    bool is_left_down_edge() override { return edge; }

    int x = -100, y = -100;
    bool edge = false;
};

} // namespace corvane::test
