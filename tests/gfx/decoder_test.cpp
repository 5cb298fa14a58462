// PNG, JPEG, PSD and MJA decoding, PNG writing, the lookup order of load_file, and
// robustness against damaged files.
#include <gtest/gtest.h>

#include <zlib.h>

#include <functional>
#include <random>

#include "base/dynamic_variables.h"
#include "base/settings.h"
#include "display/corvane_layer.h"
#include "display/layer.h"
#include "gfx/image_loader.h"
#include "gfx/jpeg.h"
#include "gfx/mja.h"
#include "gfx/png.h"
#include "gfx/psd.h"
#include "gfx/renderer.h"
#include "stage/stage.h"
#include "common/stage_fixture.h"
#include "common/gfx_fixtures.h"
#include "platform/clock.h"
#include "platform/presenter.h"

namespace corvane {
namespace {

using test::bgra;
using test::memory_file;

std::shared_ptr<CSurface> decode_png(const std::string& bytes, CPng* png_out = nullptr) {
    CPng local;
    CPng& png = png_out ? *png_out : local;
    auto s = std::make_shared<CSurface>();
    if (png.load(s, memory_file(bytes))) return nullptr;
    return s;
}

// ---- PNG --------------------------------------------------------------------------

struct PngCase {
    const char* name;
    test::PngSpec desc;
    PixelFormat format;
    std::vector<int> first;  // the bytes of pixel (0, 0) as stored in the surface
    std::vector<int> last;   // and of the last pixel of the last row
};

std::vector<PngCase> png_cases() {
    std::vector<PngCase> c;
    // Grey stays 8-bit; depths below 8 are expanded to the full range.
    c.push_back({"grey8", {2, 1, PNG_COLOR_TYPE_GRAY, 8, {10, 200}}, PixelFormat::Grey, {10}, {200}});
    c.push_back({"grey1", {8, 1, PNG_COLOR_TYPE_GRAY, 1, {0x81}}, PixelFormat::Grey, {255}, {255}});
    c.push_back({"grey4", {2, 1, PNG_COLOR_TYPE_GRAY, 4, {0x3F}}, PixelFormat::Grey, {0x33}, {0xFF}});
    c.push_back({"grey16", {1, 1, PNG_COLOR_TYPE_GRAY, 16, {0xAB, 0xCD}}, PixelFormat::Grey, {0xAB}, {0xAB}});
    // A grey tRNS does not turn grey into colour.
    {
        PngCase g{"grey_trns", {2, 1, PNG_COLOR_TYPE_GRAY, 8, {5, 6}}, PixelFormat::Grey, {5}, {6}};
        g.desc.transparency = {5};
        c.push_back(g);
    }
    c.push_back({"rgb8", {2, 1, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3, 4, 5, 6}}, PixelFormat::Opaque, {3, 2, 1, 255}, {6, 5, 4, 255}});
    c.push_back({"rgb16", {1, 1, PNG_COLOR_TYPE_RGB, 16, {0x11, 0xFF, 0x22, 0xFF, 0x33, 0xFF}}, PixelFormat::Opaque,
                 {0x33, 0x22, 0x11, 255}, {0x33, 0x22, 0x11, 255}});
    c.push_back({"rgba8", {2, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, {1, 2, 3, 4, 5, 6, 7, 0}}, PixelFormat::Alpha,
                 {3, 2, 1, 4}, {7, 6, 5, 0}});
    c.push_back({"rgba16", {1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 16, {0x10, 1, 0x20, 2, 0x30, 3, 0x80, 4}}, PixelFormat::Alpha,
                 {0x30, 0x20, 0x10, 0x80}, {0x30, 0x20, 0x10, 0x80}});
    c.push_back({"grey_alpha", {2, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {9, 100, 50, 255}}, PixelFormat::Alpha,
                 {9, 9, 9, 100}, {50, 50, 50, 255}});
    {
        PngCase p{"palette", {2, 1, PNG_COLOR_TYPE_PALETTE, 8, {0, 1}}, PixelFormat::Opaque, {30, 20, 10, 255}, {60, 50, 40, 255}};
        p.desc.palette = {{10, 20, 30}, {40, 50, 60}};
        c.push_back(p);
        PngCase t = p;
        t.name = "palette_trns";
        t.desc.transparency = {0};  // entry 0 transparent, entry 1 opaque (absent)
        t.format = PixelFormat::Alpha;
        t.first = {30, 20, 10, 0};
        t.last = {60, 50, 40, 255};
        c.push_back(t);
        PngCase q{"palette2bit", {4, 1, PNG_COLOR_TYPE_PALETTE, 2, {0x1B}}, PixelFormat::Opaque, {30, 20, 10, 255}, {0, 0, 0, 255}};
        q.desc.palette = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {0, 0, 0}};
        c.push_back(q);
    }
    {
        // Interlaced, 3 x 3, so several passes write into the same rows.
        PngCase i{"interlaced", {3, 3, PNG_COLOR_TYPE_RGB, 8, {}}, PixelFormat::Opaque, {0, 0, 0, 255}, {8, 8, 8, 255}};
        for (int k = 0; k < 9; ++k) i.desc.rows.insert(i.desc.rows.end(), {uint8_t(k), uint8_t(k), uint8_t(k)});
        i.desc.interlaced = true;
        c.push_back(i);
    }
    return c;
}

TEST(PngDecode, EachColourTypeGivesItsFormatAndBytes) {
    for (const auto& c : png_cases()) {
        SCOPED_TRACE(c.name);
        auto s = decode_png(test::make_png(c.desc));
        ASSERT_TRUE(s);
        EXPECT_EQ(s->get_format(), c.format);
        EXPECT_EQ(s->get_width(), c.desc.width);
        EXPECT_EQ(s->get_height(), c.desc.height);
        const int bpp = s->get_bytes_per_pixel();
        auto bytes_at = [&](int x, int y) {
            const uint8_t* p = s->get_row(y) + x * bpp;
            return std::vector<int>(p, p + bpp);
        };
        EXPECT_EQ(bytes_at(0, 0), c.first);
        EXPECT_EQ(bytes_at(c.desc.width - 1, c.desc.height - 1), c.last);
    }
}

TEST(PngDecode, TextChunksAndMetadataOnlyRead) {
    test::PngSpec desc{1, 1, PNG_COLOR_TYPE_GRAY, 8, {7}};
    desc.text = {{"Title", "scene"}, {"Comment", "x"}};
    const std::string bytes = test::make_png(desc);
    CPng png;
    EXPECT_FALSE(png.load(nullptr, memory_file(bytes)));  // header and text only
    EXPECT_EQ(png.text().at("Title"), "scene");
    EXPECT_EQ(png.text().at("Comment"), "x");
    // The next load replaces the map.
    ASSERT_TRUE(decode_png(test::make_png({1, 1, PNG_COLOR_TYPE_GRAY, 8, {7}}), &png));
    EXPECT_TRUE(png.text().empty());
}

TEST(PngDecode, RejectsWhatIsNotPng) {
    CPng png;
    auto s = std::make_shared<CSurface>();
    EXPECT_TRUE(png.load(s, memory_file("")));
    EXPECT_TRUE(png.load(s, memory_file("\x89PNG\r\n\x1a\n0000XXXX")));
    EXPECT_TRUE(png.load(s, nullptr));
}

TEST(PngWrite, RoundTripOfEachFormatWithText) {
    for (PixelFormat format : {PixelFormat::Grey, PixelFormat::Opaque, PixelFormat::Alpha}) {
        SCOPED_TRACE(static_cast<int>(format));
        CSurface src;
        ASSERT_FALSE(src.create(3, 2, format, 0));
        for (int y = 0; y < 2; ++y)
            for (int i = 0; i < src.get_pitch(); ++i) src.get_row(y)[i] = uint8_t(y * 50 + i * 7 + 1);
        CPng png;
        std::vector<uint8_t> out;
        ASSERT_FALSE(png.save(src, out, 9, {{"Software", "corvane"}}));
        auto back = decode_png(std::string(out.begin(), out.end()), &png);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->get_format(), format);
        EXPECT_EQ(png.text().at("Software"), "corvane");
        for (int y = 0; y < 2; ++y)
            for (int i = 0; i < src.get_pitch(); ++i) {
                // Format 1 keeps only colour; the decoder writes 255 as the fourth byte.
                const int want = format == PixelFormat::Opaque && i % 4 == 3 ? 255 : src.get_row(y)[i];
                EXPECT_EQ(back->get_row(y)[i], want) << "y " << y << " byte " << i;
            }
    }
}

TEST(PngWrite, RejectsBadInput) {
    CPng png;
    CSurface empty;
    std::vector<uint8_t> out;
    EXPECT_TRUE(png.save(empty, out, -1));
    CSurface s;
    ASSERT_FALSE(s.create(1, 1, PixelFormat::Alpha, 0));
    EXPECT_TRUE(png.save(s, out, 10));
    EXPECT_FALSE(png.save(s, out, -1));
    EXPECT_FALSE(out.empty());
}

class PngFileTest : public test::CTempFolderTest {};

TEST_F(PngFileTest, ScreenshotReplacesTargetAtomically) {
    write_file("shot.png", "old");
    const uint8_t frame[2 * 8] = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0};
    ASSERT_FALSE(write_png_file("shot.png", frame, 2, 2, 8));
    size_t files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(".")) ++files;
    EXPECT_EQ(files, 1u);  // no temporary left behind
    std::ifstream in("shot.png", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto s = decode_png(bytes);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->get_format(), PixelFormat::Opaque);  // 8-bit RGB
    EXPECT_EQ(bgra(*s, 1, 1), (std::vector<int>{10, 11, 12, 255}));
    // A folder that does not exist fails without touching anything.
    EXPECT_TRUE(write_png_file("missing/shot.png", frame, 2, 2, 8));
}

// ---- JPEG -------------------------------------------------------------------------

bool near(int a, int b) { return std::abs(a - b) <= 3; }

TEST(JpegDecode, ColourGreyAndAlphaPlane) {
    CJpg jpg;
    auto s = std::make_shared<CSurface>();
    const std::string colour = test::flat_jpeg(16, 8, 200, 100, 50);
    ASSERT_FALSE(jpg.load(s, memory_file(colour)));
    EXPECT_EQ(s->get_format(), PixelFormat::Opaque);
    EXPECT_EQ(s->get_width(), 16);
    for (int y : {0, 7})
        for (int x : {0, 15}) {
            auto p = bgra(*s, x, y);
            EXPECT_TRUE(near(p[0], 50) && near(p[1], 100) && near(p[2], 200));
            EXPECT_EQ(p[3], 255);  // format-1 pixels are opaque in their fourth byte
        }

    ASSERT_FALSE(jpg.load(s, memory_file(test::flat_grey_jpeg(8, 8, 77))));
    EXPECT_EQ(s->get_format(), PixelFormat::Grey);
    EXPECT_TRUE(near(s->get_row(3)[3], 77));

    // Alpha from a second greyscale image; decoded twice to exercise the reused buffer.
    std::vector<uint8_t> ramp;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) ramp.push_back(x < 8 ? 0 : 255);  // flat 8 x 8 blocks
    const std::string alpha = test::make_jpeg(16, 8, 1, ramp);
    for (int round = 0; round < 2; ++round) {
        ASSERT_FALSE(jpg.decode_memory(s, reinterpret_cast<const uint8_t*>(colour.data()), colour.size(),
                                       reinterpret_cast<const uint8_t*>(alpha.data()), alpha.size()));
        EXPECT_EQ(s->get_format(), PixelFormat::Alpha);
        EXPECT_TRUE(near(bgra(*s, 0, 0)[3], 0));
        EXPECT_TRUE(near(bgra(*s, 15, 7)[3], 255));
        EXPECT_TRUE(near(bgra(*s, 15, 7)[2], 200));
    }
}

// The picture an alpha JPEG gives on the screen, exactly: flat 8 x 8 blocks at quality 100
// decode without loss, so the blend can be worked out by hand. Grey 128 over opaque black
// with alpha 64: ps = 128 x 64 >> 8 = 32, ao = (255 x 191 >> 8) + 64 = 254, colour
// truncate(32 / (254 / 255)) = 32; with alpha 255: 128 x 255 >> 8 = 127.
TEST(JpegDecode, AlphaPlanePictureOnTheScreen) {
    test::CCapturePresenter screen;
    CDynamicVariables settings_;
    settings_.ini.width = 16;
    settings_.ini.height = 8;
    test::CTestStage fixture(settings_, &screen, 16, 8);
    CStage& stage = fixture.stage;
    auto black = make_surface(16, 8, PixelFormat::Opaque);
    black->fill(0xFF000000u);
    std::vector<uint8_t> alpha_plane;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) alpha_plane.push_back(x < 8 ? 64 : 255);
    const std::string colour = test::flat_jpeg(16, 8, 128, 128, 128);
    const std::string alpha = test::make_jpeg(16, 8, 1, alpha_plane);
    CJpg jpg;
    auto picture = std::make_shared<CSurface>();
    ASSERT_FALSE(jpg.decode_memory(picture, reinterpret_cast<const uint8_t*>(colour.data()), colour.size(),
                                   reinterpret_cast<const uint8_t*>(alpha.data()), alpha.size()));
    ASSERT_EQ(bgra(*picture, 2, 2), (std::vector<int>{128, 128, 128, 64}));
    ASSERT_EQ(bgra(*picture, 12, 2), (std::vector<int>{128, 128, 128, 255}));
    int n = 0;
    for (const auto& image : {std::shared_ptr<ISurface>(black), std::shared_ptr<ISurface>(picture)}) {
        auto layer = stage.display().make_layer();
        layer->set_image(image);
        stage.display().root()->set_child(std::to_string(n++),
                                std::make_shared<CCorvaneLayer>(stage.display().renderer(), stage.display().surfaces(), layer));
    }
    stage.flip();
    stage.draw(false);
    EXPECT_EQ(screen.at(2, 2), 0x202020u);
    EXPECT_EQ(screen.at(12, 5), 0x7F7F7Fu);
}

TEST(JpegDecode, MismatchedOrMalformedInputFails) {
    CJpg jpg;
    auto s = std::make_shared<CSurface>();
    const std::string colour = test::flat_jpeg(16, 8, 1, 2, 3);
    const std::string grey = test::flat_grey_jpeg(16, 8, 9);
    auto dec = [&](const std::string& c, const std::string* a) {
        auto u = [](const std::string& x) { return reinterpret_cast<const uint8_t*>(x.data()); };
        return jpg.decode_memory(s, u(c), c.size(), a ? u(*a) : nullptr, a ? a->size() : 0);
    };
    const std::string small_alpha = test::flat_grey_jpeg(8, 8, 9);
    const std::string tall_alpha = test::flat_grey_jpeg(16, 9, 9);
    const std::string colour_alpha = test::flat_jpeg(16, 8, 9, 9, 9);
    std::vector<uint8_t> cmyk_px(16 * 8 * 4, 100);
    const std::string cmyk = test::make_jpeg(16, 8, 4, cmyk_px);
    EXPECT_TRUE(dec(colour, &small_alpha));   // alpha of another size
    EXPECT_TRUE(dec(colour, &tall_alpha));
    EXPECT_TRUE(dec(colour, &colour_alpha));  // alpha with three components
    EXPECT_TRUE(dec(grey, &grey));            // a grey image cannot take alpha
    EXPECT_TRUE(dec(cmyk, nullptr));          // four components
    EXPECT_TRUE(dec("\xFF", nullptr));
    EXPECT_TRUE(dec("GIF89a", nullptr));
    EXPECT_TRUE(dec(std::string("\xFF\xD8\xFF\xD9", 4), nullptr));  // no frame header: library error
    EXPECT_TRUE(jpg.decode_memory(nullptr, reinterpret_cast<const uint8_t*>(colour.data()), colour.size()));
    EXPECT_FALSE(dec(colour, nullptr));  // the decoder still works after errors
}

// ---- PSD --------------------------------------------------------------------------

std::shared_ptr<CSurface> decode_psd(const std::string& bytes) {
    CPsdLoader psd;
    auto s = std::make_shared<CSurface>();
    if (psd.load(s, memory_file(bytes))) return nullptr;
    return s;
}

TEST(PsdDecode, RawFourChannelsUndoesWhiteMatte) {
    test::PsdHeader h;
    h.width = 4;
    h.resources = "ignored resource bytes";
    h.layers = std::string(10, '\x7F');
    // Pixels: white at alpha 128 stays white; 128 at alpha 128 becomes 1; alpha 255 and a
    // nearly transparent dark pixel clamp at 0.
    const std::vector<std::vector<uint8_t>> planes = {
        {255, 128, 10, 0}, {255, 128, 20, 0}, {255, 128, 30, 0}, {128, 128, 255, 1}};
    auto s = decode_psd(test::psd_raw(h, planes));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->get_format(), PixelFormat::Alpha);
    EXPECT_EQ(bgra(*s, 0, 0), (std::vector<int>{255, 255, 255, 128}));
    EXPECT_EQ(bgra(*s, 1, 0), (std::vector<int>{1, 1, 1, 128}));
    EXPECT_EQ(bgra(*s, 2, 0), (std::vector<int>{30, 20, 10, 255}));
    EXPECT_EQ(bgra(*s, 3, 0), (std::vector<int>{0, 0, 0, 1}));
}

TEST(PsdDecode, ThreeChannelsAndAllTransparentAreOpaque) {
    test::PsdHeader h;
    h.channels = 3;
    auto s = decode_psd(test::psd_raw(h, {{1, 2}, {3, 4}, {5, 6}}));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->get_format(), PixelFormat::Opaque);
    EXPECT_EQ(bgra(*s, 1, 0), (std::vector<int>{6, 4, 2, 255}));

    h.channels = 4;
    s = decode_psd(test::psd_raw(h, {{1, 2}, {3, 4}, {5, 6}, {0, 0}}));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->get_format(), PixelFormat::Alpha);
    EXPECT_EQ(bgra(*s, 0, 0), (std::vector<int>{5, 3, 1, 255}));
}

TEST(PsdDecode, PackBitsRows) {
    test::PsdHeader h;
    h.width = 5;
    h.height = 2;
    h.channels = 3;
    // Row forms: a repeat run (0xFC = 5 copies), literal runs, a no-op 128 header.
    const std::vector<std::string> rows = {
        std::string("\xFC\x11", 2),                      // R row 0: 11 x5
        std::string("\x80\x01\x01\x02\xFE\x03", 6),      // R row 1: 01 02 03 03 03
        std::string("\x04\x0A\x0B\x0C\x0D\x0E", 6),      // G row 0
        std::string("\xFC\x22", 2),                      // G row 1
        std::string("\xFC\x33", 2),                      // B row 0
        std::string("\x00\x09\xFE\x08", 4) + std::string("\x00\x07", 2), // B row 1: 09 08 08 08 07
    };
    auto s = decode_psd(test::psd_rle(h, rows));
    ASSERT_TRUE(s);
    EXPECT_EQ(bgra(*s, 0, 0), (std::vector<int>{0x33, 0x0A, 0x11, 255}));
    EXPECT_EQ(bgra(*s, 4, 0), (std::vector<int>{0x33, 0x0E, 0x11, 255}));
    EXPECT_EQ(bgra(*s, 1, 1), (std::vector<int>{0x08, 0x22, 0x02, 255}));
    EXPECT_EQ(bgra(*s, 4, 1), (std::vector<int>{0x07, 0x22, 0x03, 255}));
}

TEST(PsdDecode, MalformedFilesFail) {
    const std::vector<std::vector<uint8_t>> planes = {{1, 2}, {3, 4}, {5, 6}, {7, 8}};
    auto raw_with = [&](auto change) {
        test::PsdHeader h;
        change(h);
        return test::psd_raw(h, planes);
    };
    const std::string good = raw_with([](test::PsdHeader&) {});
    ASSERT_TRUE(decode_psd(good));
    struct Bad {
        const char* what;
        std::string bytes;
    };
    std::vector<Bad> bad = {
        {"version 2", raw_with([](auto& h) { h.version = 2; })},
        {"width 0", raw_with([](auto& h) { h.width = 0; })},
        {"height 30001", raw_with([](auto& h) { h.height = 30001; })},
        {"planes beyond the data", raw_with([](auto& h) { h.width = 20000; })},
        {"16-bit", raw_with([](auto& h) { h.depth = 16; })},
        {"CMYK", raw_with([](auto& h) { h.mode = 4; })},
        {"5 channels", raw_with([](auto& h) { h.channels = 5; })},
        {"2 channels", raw_with([](auto& h) { h.channels = 2; })},
        {"signature", "8BPX" + good.substr(4)},
        {"truncated planes", good.substr(0, good.size() - 1)},
    };
    // A section length pointing past the end.
    {
        std::string b = good;
        const size_t colour_len = 26;  // signature 4, version 2, reserved 6, fields 14
        b[colour_len] = '\x7F';
        bad.push_back({"section length", b});
    }
    // Compression 2 (ZIP).
    {
        test::PsdHeader h;
        bad.push_back({"zip", test::psd_head(h, 2) + std::string(8, '\0')});
    }
    // RLE: a run longer than the row, a literal past the row's bytes, counts beyond the
    // data, a short row, a table cut off.
    {
        test::PsdHeader h;
        h.channels = 3;
        const std::string ok = "\x01\x01\x02";
        auto rle = [&](std::string r0) { return test::psd_rle(h, {r0, ok, ok}); };
        ASSERT_TRUE(decode_psd(rle(ok)));
        bad.push_back({"repeat overruns row", rle(std::string("\xFD\x05", 2))});
        bad.push_back({"literal overruns row", rle(std::string("\x02\x01\x02\x03", 4))});
        bad.push_back({"literal past count", rle(std::string("\x01\x01", 2))});
        bad.push_back({"repeat without byte", rle(std::string("\xFF", 1))});
        bad.push_back({"short row", rle(std::string("\x00\x01", 2))});
        std::string counts_beyond = rle(ok);
        counts_beyond.resize(counts_beyond.size() - 1);
        bad.push_back({"counts beyond data", counts_beyond});
        bad.push_back({"table cut off", test::psd_head(h, 1) + std::string(3, '\0')});
    }
    for (const auto& b : bad) {
        SCOPED_TRACE(b.what);
        EXPECT_FALSE(decode_psd(b.bytes));
    }
}

// ---- MJA --------------------------------------------------------------------------

std::string le32(uint32_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i) s += char(v >> (8 * i) & 0xFF);
    return s;
}

// Frame i is a flat 8 x 8 picture whose red is 20 x i; with alpha, alpha 250 - 20 x i.
std::string make_mja(int frames, uint32_t fps, bool alpha) {
    std::string s = "MJA";
    s += char(alpha ? 1 : 0);
    s += le32(fps);
    for (int i = 0; i < frames; ++i) {
        const std::string c = test::flat_jpeg(8, 8, uint8_t(20 * i), 0, 0);
        s += le32(uint32_t(c.size())) + c;
        if (alpha) {
            const std::string a = test::flat_grey_jpeg(8, 8, uint8_t(250 - 20 * i));
            s += le32(uint32_t(a.size())) + a;
        }
    }
    return s;
}

int red_of(ISurface& s) { return bgra(s, 4, 4)[2]; }

TEST(Mja, PlaysOnTheTimerClockAndStopsOnTheLastFrame) {
    use_fixed_clock(5000);
    auto s = std::make_shared<CSurface>();
    CMja mja;
    ASSERT_FALSE(mja.open(s, memory_file(make_mja(10, 5, false)), false));
    EXPECT_EQ(mja.frames().size(), 10u);
    EXPECT_EQ(s->get_format(), PixelFormat::Opaque);
    EXPECT_TRUE(near(red_of(*s), 0));
    EXPECT_TRUE(mja.is_playing());
    mja.advance();  // starts the clock
    advance_fixed_clock(399);
    mja.advance();
    EXPECT_TRUE(near(red_of(*s), 20));  // frame 1 (200..399 ms)
    advance_fixed_clock(1);
    mja.advance();
    EXPECT_TRUE(near(red_of(*s), 40));
    advance_fixed_clock(1399);  // 1799 ms: frame 8
    mja.advance();
    EXPECT_TRUE(near(red_of(*s), 160));
    EXPECT_TRUE(mja.is_playing());
    advance_fixed_clock(1);  // 1800 ms: frame 9, the end
    mja.advance();
    EXPECT_TRUE(near(red_of(*s), 180));
    EXPECT_FALSE(mja.is_playing());
    advance_fixed_clock(1000);
    mja.advance();  // stopped: nothing changes
    EXPECT_TRUE(near(red_of(*s), 180));
}

TEST(Mja, LoopsAndCarriesAlpha) {
    use_fixed_clock(7000);
    auto s = std::make_shared<CSurface>();
    CMja mja;
    ASSERT_FALSE(mja.open(s, memory_file(make_mja(3, 10, true)), true));
    EXPECT_EQ(s->get_format(), PixelFormat::Alpha);
    EXPECT_TRUE(near(bgra(*s, 1, 1)[3], 250));
    mja.advance();
    advance_fixed_clock(250);  // frame 2 = the last: restarts
    mja.advance();
    EXPECT_TRUE(near(red_of(*s), 40));
    EXPECT_TRUE(near(bgra(*s, 1, 1)[3], 210));
    EXPECT_TRUE(mja.is_playing());
    advance_fixed_clock(150);  // 150 ms after the restart: frame 1
    mja.advance();
    EXPECT_TRUE(near(red_of(*s), 20));
}

TEST(Mja, OpenFailsWithoutAWholeFrameOrWithFpsZero) {
    auto s = std::make_shared<CSurface>();
    CMja mja;
    const std::string two = make_mja(2, 5, true);
    EXPECT_TRUE(mja.open(s, memory_file(make_mja(2, 0, false)), false));
    EXPECT_TRUE(mja.open(s, memory_file(make_mja(0, 5, false)), false));
    EXPECT_TRUE(mja.open(s, memory_file("MJB" + two.substr(3)), false));
    EXPECT_TRUE(mja.open(s, memory_file("MJA"), false));
    const std::string one = make_mja(1, 5, true);
    EXPECT_TRUE(mja.open(s, memory_file(one.substr(0, one.size() - 1)), false));
    EXPECT_FALSE(mja.is_playing());
    // A partial last frame is left out of the index.
    ASSERT_FALSE(mja.open(s, memory_file(two.substr(0, two.size() - 5)), false));
    EXPECT_EQ(mja.frames().size(), 1u);
    // A colour size that claims more than the file holds.
    EXPECT_TRUE(mja.open(s, memory_file(std::string("MJA\0", 4) + le32(5) + le32(0xFFFFFFF0) + "xx"), false));
}

// ---- Registry and lookup order ----------------------------------------------------

// A decoder that records every attempt and succeeds only on files whose content is its
// own tag.
class CRecordingLoader : public IImageLoader {
public:
    CRecordingLoader(std::string tag, std::vector<std::string> exts, std::vector<std::string>* log)
        : m_tag(std::move(tag)), m_exts(std::move(exts)), m_log(log) {}
    void get_extensions(std::vector<std::string>& out) const override { out = m_exts; }
    bool load(const std::shared_ptr<ISurface>& surface, const std::shared_ptr<CFile>& file) override {
        m_log->push_back(m_tag + ":" + file->name());
        std::string content(64, '\0');
        content.resize(size_t(file->read(content.data(), content.size())));
        if (content != m_tag) return true;
        return surface->create(1, 1, PixelFormat::Grey, 0);
    }

private:
    std::string m_tag;
    std::vector<std::string> m_exts;
    std::vector<std::string>* m_log;
};

class LoadFileTest : public test::CTempFolderTest {
protected:
    void SetUp() override {
        test::CTempFolderTest::SetUp();
        ASSERT_FALSE(m_loaders.register_loader(
            std::make_shared<CRecordingLoader>("P", std::vector<std::string>{"png", "PNG"}, &m_log)));
        ASSERT_FALSE(m_loaders.register_loader(
            std::make_shared<CRecordingLoader>("J", std::vector<std::string>{"jpg", "JPG"}, &m_log)));
    }
    bool load(const std::string& name) {
        m_log.clear();
        return m_loaders.load_file(std::make_shared<CSurface>(), name);
    }
    CImageLoaders m_loaders;
    std::vector<std::string> m_log;
};

TEST_F(LoadFileTest, LookupOrder) {
    write_file("bg.png", "P");
    write_file("bg.jpg", "J");
    EXPECT_FALSE(load("bg"));  // the bare name: png before jpg
    EXPECT_EQ(m_log, (std::vector<std::string>{"P:bg.png"}));

    write_file("Title.JPG", "P");  // a PNG named .JPG: JPEG first, then every decoder
    EXPECT_FALSE(load("Title.JPG"));
    EXPECT_EQ(m_log, (std::vector<std::string>{"J:Title.JPG", "P:Title.JPG"}));

    write_file("image.bmp", "?");
    write_file("image.bmp.JPG", "J");
    EXPECT_FALSE(load("image.bmp"));
    EXPECT_EQ(m_log, (std::vector<std::string>{"P:image.bmp", "J:image.bmp", "J:image.bmp.JPG"}));

    EXPECT_TRUE(load("nothing"));
    EXPECT_TRUE(m_log.empty());
    // Case matters for the extension: .Jpg is claimed by nobody.
    write_file("x.Jpg", "J");
    EXPECT_FALSE(load("x.Jpg"));
    EXPECT_EQ(m_log, (std::vector<std::string>{"P:x.Jpg", "J:x.Jpg"}));
}

TEST_F(LoadFileTest, RegisterRejectsEmptyAndDuplicates) {
    auto extra = std::make_shared<CRecordingLoader>("X", std::vector<std::string>{}, &m_log);
    EXPECT_TRUE(m_loaders.register_loader(nullptr));
    EXPECT_FALSE(m_loaders.register_loader(extra));
    EXPECT_FALSE(m_loaders.register_loader(extra));
    EXPECT_EQ(m_loaders.loaders().size(), 3u);
}

TEST_F(LoadFileTest, StandardDecodersThroughTheFileLayer) {
    auto loaders = make_standard_loaders();
    write_file("a.png", test::make_png({1, 1, PNG_COLOR_TYPE_GRAY, 8, {42}}));
    write_file("b.jpg", test::flat_jpeg(8, 8, 0, 0, 250));
    write_file("c.psd", test::psd_raw(test::PsdHeader{}, {{1, 2}, {3, 4}, {5, 6}, {0, 255}}));
    auto s = std::make_shared<CSurface>();
    ASSERT_FALSE(loaders->load_file(s, "a"));
    EXPECT_EQ(s->get_pixel(0, 0), 42u);
    ASSERT_FALSE(loaders->load_file(s, "b"));
    EXPECT_EQ(s->get_format(), PixelFormat::Opaque);
    ASSERT_FALSE(loaders->load_file(s, "c"));
    EXPECT_EQ(s->get_format(), PixelFormat::Alpha);
    EXPECT_EQ(bgra(*s, 1, 0), (std::vector<int>{6, 4, 2, 255}));
}

// ---- Declared sizes ---------------------------------------------------------------

// A PNG chunk with its length and checksum.
std::string png_chunk(const std::string& type, const std::string& data) {
    std::string c;
    test::put_be32(c, uint32_t(data.size()));
    c += type + data;
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(c.data() + 4), uInt(c.size() - 4));
    test::put_be32(c, uint32_t(crc));
    return c;
}

// A PNG declaring width x height (8-bit, colour type `colour`) whose image data is the
// zlib stream of `raw`.
std::string png_declaring(uint32_t width, uint32_t height, int colour, const std::string& raw) {
    std::string ihdr;
    test::put_be32(ihdr, width);
    test::put_be32(ihdr, height);
    ihdr += std::string{char(8), char(colour), 0, 0, 0};
    uLongf n = compressBound(uLong(raw.size()));
    std::string z(n, '\0');
    compress2(reinterpret_cast<Bytef*>(z.data()), &n, reinterpret_cast<const Bytef*>(raw.data()), uLong(raw.size()), 9);
    z.resize(n);
    return std::string("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", ihdr) + png_chunk("IDAT", z) + png_chunk("IEND", "");
}

// The JPEG with the size in its frame header replaced.
std::string jpeg_declaring(std::string jpeg, uint16_t width, uint16_t height) {
    for (size_t i = 2; i + 9 < jpeg.size(); ++i) {
        if (uint8_t(jpeg[i]) == 0xFF && (uint8_t(jpeg[i + 1]) == 0xC0 || uint8_t(jpeg[i + 1]) == 0xC2)) {
            jpeg[i + 5] = char(height >> 8), jpeg[i + 6] = char(height & 0xFF);
            jpeg[i + 7] = char(width >> 8), jpeg[i + 8] = char(width & 0xFF);
            return jpeg;
        }
    }
    ADD_FAILURE() << "no frame header";
    return jpeg;
}

// Files far too small for the picture they declare fail before the picture is
// allocated (the surface is never created), by a bound no real file can break: PNG's
// deflate inflates at most 1032:1, a JPEG scan spends a bit per block at least, a PSD
// PackBits row two bytes per 128 pixels at least. Files at those bounds still load.
TEST(DeclaredSizes, FilesTooSmallForTheirPictureFailBeforeAllocating) {
    struct Case {
        const char* what;
        std::string bytes;
        std::function<bool(const std::shared_ptr<CSurface>&, const std::string&)> decode;
    };
    auto png = [](const std::shared_ptr<CSurface>& s, const std::string& b) { return CPng().load(s, memory_file(b)); };
    auto jpg = [](const std::shared_ptr<CSurface>& s, const std::string& b) { return CJpg().load(s, memory_file(b)); };
    auto psd = [](const std::shared_ptr<CSurface>& s, const std::string& b) {
        return CPsdLoader().load(s, memory_file(b));
    };
    test::PsdHeader psd_big;
    psd_big.channels = 3;
    psd_big.width = psd_big.height = 16384;
    std::string psd_zero_rows = test::psd_head(psd_big, 1) + std::string(3 * 16384 * 2, '\0');
    // the colour plane of a 16 x 8 JPEG declaring 16384 x 16384
    const std::string tiny_jpeg = jpeg_declaring(test::flat_jpeg(16, 8, 1, 2, 3), 16384, 16384);
    const Case cases[] = {
        {"PNG of 16384 x 16384 RGBA", png_declaring(16384, 16384, 6, std::string(64, '\0')), png},
        {"JPEG of 16384 x 16384", tiny_jpeg, jpg},
        {"PSD of 16384 x 16384 with empty rows", psd_zero_rows, psd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto s = std::make_shared<CSurface>();
        EXPECT_TRUE(c.decode(s, c.bytes));
        EXPECT_EQ(s->get_width(), 0) << "the picture was allocated";
    }
    EXPECT_LT(cases[0].bytes.size(), 100u);
    EXPECT_LT(cases[1].bytes.size(), 1000u);

    // Real files that compress well stay within the bounds: a blank 2048 x 2048 grey PNG
    // (zlib at its best) and a flat 1024 x 1024 JPEG.
    const std::string blank = png_declaring(2048, 2048, 0, std::string(size_t(2048) * 2049, '\0'));
    auto s = std::make_shared<CSurface>();
    EXPECT_FALSE(png(s, blank)) << blank.size() << " bytes";
    EXPECT_EQ(s->get_width(), 2048);
    EXPECT_FALSE(jpg(s, test::flat_grey_jpeg(1024, 1024, 0)));
    EXPECT_EQ(s->get_width(), 1024);
}

// A JPEG cut inside its scan data no longer loads as a picture filled with grey; one
// that only lacks its end marker has all its rows and loads.
TEST(DeclaredSizes, TruncatedJpegFails) {
    std::vector<uint8_t> noise(64 * 64);
    std::mt19937 random(7);
    for (auto& v : noise) v = uint8_t(random());
    const std::string full = test::make_jpeg(64, 64, 1, noise);
    CJpg jpg;
    auto s = std::make_shared<CSurface>();
    auto dec = [&](const std::string& b) {
        return jpg.decode_memory(s, reinterpret_cast<const uint8_t*>(b.data()), b.size());
    };
    ASSERT_FALSE(dec(full));
    EXPECT_TRUE(dec(full.substr(0, full.size() * 3 / 4)));
    EXPECT_TRUE(dec(full.substr(0, full.size() - 40)));
    EXPECT_FALSE(dec(full.substr(0, full.size() - 2)));  // no end marker
    // the alpha plane of a colour picture is held to the same rule
    const std::string colour = test::flat_jpeg(64, 64, 1, 2, 3);
    auto with_alpha = [&](const std::string& a) {
        return jpg.decode_memory(s, reinterpret_cast<const uint8_t*>(colour.data()), colour.size(),
                                 reinterpret_cast<const uint8_t*>(a.data()), a.size());
    };
    EXPECT_FALSE(with_alpha(full));
    EXPECT_TRUE(with_alpha(full.substr(0, full.size() * 3 / 4)));
}

// ---- Damaged files ----------------------------------------------------------------

// Every prefix (or a spread of them for long files) and many byte corruptions of each
// fixture go through its decoder. Under the address sanitizer any read or write outside a
// buffer fails the test; the result itself may be success or failure.
TEST(DamagedFiles, NeverCrash) {
    struct Fixture {
        const char* name;
        std::string bytes;
        std::function<void(const std::string&)> decode;
    };
    // libpng rejects chunks whose checksum is wrong, so the damage is also fed in with
    // fresh checksums, to reach the decoding itself.
    auto png_decode = [](const std::string& b) {
        decode_png(b);
        std::string fixed = b;
        for (size_t at = 8; at + 12 <= fixed.size();) {
            const auto* u = reinterpret_cast<const uint8_t*>(fixed.data());
            const size_t length = size_t(u[at]) << 24 | size_t(u[at + 1]) << 16 | size_t(u[at + 2]) << 8 | u[at + 3];
            if (length > fixed.size() - at - 12) break;
            const uLong crc = crc32(0, u + at + 4, uInt(length + 4));
            for (int k = 0; k < 4; ++k) fixed[at + 8 + length + size_t(k)] = char(crc >> (24 - 8 * k) & 0xFF);
            at += length + 12;
        }
        decode_png(fixed);
    };
    auto jpg_decode = [](const std::string& b) {
        CJpg jpg;
        (void)jpg.load(std::make_shared<CSurface>(), memory_file(b));  // only surviving counts
    };
    const std::string alpha_plane = test::flat_grey_jpeg(16, 8, 128);
    auto jpg_alpha_decode = [&](const std::string& b) {
        CJpg jpg;
        // Only surviving counts.
        (void)jpg.decode_memory(std::make_shared<CSurface>(), reinterpret_cast<const uint8_t*>(b.data()), b.size(),
                                reinterpret_cast<const uint8_t*>(alpha_plane.data()), alpha_plane.size());
        const std::string colour = test::flat_jpeg(16, 8, 1, 2, 3);
        (void)jpg.decode_memory(std::make_shared<CSurface>(), reinterpret_cast<const uint8_t*>(colour.data()),
                                colour.size(), reinterpret_cast<const uint8_t*>(b.data()), b.size());
    };
    auto psd_decode = [](const std::string& b) { decode_psd(b); };
    auto mja_decode = [](const std::string& b) {
        use_fixed_clock(100);
        CMja mja;
        if (mja.open(std::make_shared<CSurface>(), memory_file(b), true)) return;
        for (int i = 0; i < 4; ++i) {
            mja.advance();
            advance_fixed_clock(70);
        }
    };

    std::vector<Fixture> fixtures;
    for (const auto& c : png_cases()) fixtures.push_back({c.name, test::make_png(c.desc), png_decode});
    std::vector<uint8_t> rgb;
    for (int i = 0; i < 16 * 8; ++i) rgb.insert(rgb.end(), {uint8_t(i), uint8_t(i * 3), uint8_t(255 - i)});
    fixtures.push_back({"jpeg", test::make_jpeg(16, 8, 3, rgb), jpg_decode});
    fixtures.push_back({"jpeg grey", test::flat_grey_jpeg(16, 8, 30), jpg_decode});
    fixtures.push_back({"jpeg alpha pair", test::make_jpeg(16, 8, 3, rgb), jpg_alpha_decode});
    {
        test::PsdHeader h;
        h.width = 3;
        h.height = 2;
        h.resources = "res";
        std::vector<std::vector<uint8_t>> planes(4, {10, 20, 30, 40, 50, 60});
        fixtures.push_back({"psd raw", test::psd_raw(h, planes), psd_decode});
        std::vector<std::string> rows;
        for (int i = 0; i < 8; ++i) rows.push_back(i % 2 ? std::string("\xFE\x07", 2) : std::string("\x02\x01\x02\x03", 4));
        fixtures.push_back({"psd rle", test::psd_rle(h, rows), psd_decode});
    }
    fixtures.push_back({"mja", make_mja(3, 30, false), mja_decode});
    fixtures.push_back({"mja alpha", make_mja(3, 30, true), mja_decode});

    std::mt19937 rng(1234);
    for (const auto& f : fixtures) {
        SCOPED_TRACE(f.name);
        f.decode(f.bytes);
        const size_t n = f.bytes.size();
        const size_t step = std::max<size_t>(1, n / 300);
        for (size_t len = 0; len < n; len += step) f.decode(f.bytes.substr(0, len));
        for (int round = 0; round < 300; ++round) {
            std::string b = f.bytes;
            const int flips = 1 + int(rng() % 4);
            for (int k = 0; k < flips; ++k) {
                const size_t at = rng() % n;
                b[at] = (round % 3 == 0) ? char(0xFF) : char(rng());
            }
            f.decode(b);
        }
    }
}

} // namespace
} // namespace corvane
