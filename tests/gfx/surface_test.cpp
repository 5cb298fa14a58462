// Surfaces, the software renderer and the renderer choice.
#include <gtest/gtest.h>

#include "base/dynamic_variables.h"
#include "display/layer.h"
#include "gfx/composite.h"
#include "gfx/jpeg.h"
#include "gfx/picture_scale.h"
#include "gfx/png.h"
#include "gfx/psd.h"
#include "gfx/rule_mask.h"
#include "gfx/software_renderer.h"
#include "common/gfx_fixtures.h"
#include "platform/presenter.h"

namespace corvane {
namespace {

using test::bgra;

TEST(Surface, CreationLimits) {
    struct Case {
        int w, h;
        PixelFormat format;
        bool fails;
    };
    const Case cases[] = {
        {1, 1, PixelFormat::Grey, false},     {16384, 1, PixelFormat::Alpha, false}, {1, 16384, PixelFormat::Opaque, false},
        {0, 1, PixelFormat::Alpha, true},     {1, 0, PixelFormat::Alpha, true},      {-1, 5, PixelFormat::Alpha, true},
        {16385, 1, PixelFormat::Grey, true},  {1, 16385, PixelFormat::Grey, true},   {INT32_MAX, INT32_MAX, PixelFormat::Alpha, true},
        {INT32_MIN, 2, PixelFormat::Alpha, true}, {4, 4, PixelFormat(3), true}, {4, 4, PixelFormat(-1), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " format " << static_cast<int>(c.format));
        CSurface s;
        ASSERT_FALSE(s.create(2, 2, PixelFormat::Alpha, 0));
        EXPECT_EQ(s.create(c.w, c.h, c.format, 7), c.fails);
        if (c.fails) {
            // A failed create leaves no pixels behind, not the old ones.
            EXPECT_EQ(s.get_width(), 0);
            EXPECT_EQ(s.get_height(), 0);
            EXPECT_EQ(s.get_byte_size(), 0u);
            EXPECT_EQ(s.get_row(0), nullptr);
            EXPECT_EQ(s.get_pixel(0, 0), 0xFFFFFFFFu);
        } else {
            EXPECT_EQ(s.get_pitch(), c.w * bytes_per_pixel(c.format));
            EXPECT_EQ(s.get_byte_size(), size_t(c.w) * size_t(c.h) * size_t(bytes_per_pixel(c.format)));
            EXPECT_EQ(s.get_flags(), 7u);
            EXPECT_NE(s.get_row(c.h - 1), nullptr);
            EXPECT_EQ(s.get_row(c.h), nullptr);
            EXPECT_EQ(s.get_row(-1), nullptr);
        }
    }
    EXPECT_EQ(make_surface(0, 3, PixelFormat::Alpha), nullptr);
    EXPECT_NE(make_surface(3, 3, PixelFormat::Alpha), nullptr);
}

TEST(Surface, NewBuffersAreZeroAndFillHonoursTheFormat) {
    CSurface s;
    ASSERT_FALSE(s.create(3, 2, PixelFormat::Opaque, 0));
    s.fill(0x123456);  // a 6-digit colour: format 1 stores it opaque
    EXPECT_EQ(bgra(s, 2, 1), (std::vector<int>{0x56, 0x34, 0x12, 255}));
    EXPECT_EQ(s.get_pixel(0, 0), 0xFF123456u);
    ASSERT_FALSE(s.create(3, 2, PixelFormat::Alpha, 0));
    for (int y = 0; y < 2; ++y)
        for (int i = 0; i < s.get_pitch(); ++i) EXPECT_EQ(s.get_row(y)[i], 0);
    s.fill(0x80FF0000);
    EXPECT_EQ(s.get_pixel(1, 1), 0x80FF0000u);
    EXPECT_EQ(s.get_pixel(3, 0), 0xFFFFFFFFu);  // outside
    s.clear();
    EXPECT_EQ(s.get_pixel(1, 1), 0u);

    ASSERT_FALSE(s.create(5, 1, PixelFormat::Grey, 0));
    s.fill(0xABCDEF);
    EXPECT_EQ(s.get_pixel(4, 0), 0xEFu);
    EXPECT_EQ(s.get_pitch(), 5);
}

TEST(Surface, SerialMovesWithEveryPixelChange) {
    CSurface s;
    uint32_t last = s.get_serial();
    auto moved = [&] {
        const bool m = s.get_serial() != last;
        last = s.get_serial();
        return m;
    };
    ASSERT_FALSE(s.create(2, 2, PixelFormat::Alpha, 0));
    EXPECT_TRUE(moved());
    {
        CSurfaceLock lock(s);
        s.get_row(0)[0] = 1;
        EXPECT_FALSE(moved());  // writing alone says nothing until update
        s.update();
    }
    EXPECT_TRUE(moved());
    s.fill(1);
    EXPECT_TRUE(moved());
    s.clear();
    EXPECT_TRUE(moved());
    s.get_pixel(0, 0);
    EXPECT_FALSE(moved());
    CSurface other;
    EXPECT_NE(other.get_serial(), s.get_serial());  // serials are never shared
}

// Counts how deep it is locked, to see that every user unlocks on every way out.
class CCountingSurface : public CSurface {
public:
    void lock() override {
        ++depth;
        ++locks;
    }
    void unlock() override { --depth; }
    int depth = 0;
    int locks = 0;
};

// A copy of the picture made at some serial (a texture) needs only the rows that ranged
// updates changed since, as long as nothing else changed the surface in between.
TEST(Surface, RowsChangedSinceASerial) {
    CSurface s;
    ASSERT_FALSE(s.create(4, 16, PixelFormat::Alpha, 0));
    const uint32_t copied = s.get_serial();
    int first = -1, end = -1;
    EXPECT_FALSE(s.rows_changed_since(copied, first, end));  // nothing ranged yet
    s.update_rows(3, 2);
    s.update_rows(9, 1);
    ASSERT_TRUE(s.rows_changed_since(copied, first, end));
    EXPECT_EQ(first, 3);
    EXPECT_EQ(end, 10);
    // A copy made in the middle of the run is covered by the whole run.
    const uint32_t later = s.get_serial();
    s.update_rows(0, 1);
    ASSERT_TRUE(s.rows_changed_since(later, first, end));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(end, 10);
    // Any other change ends the run: a copy older than it needs everything.
    s.update();
    s.update_rows(5, 1);
    EXPECT_FALSE(s.rows_changed_since(copied, first, end));
    ASSERT_TRUE(s.rows_changed_since(s.get_serial(), first, end));
    s.fill(0);
    EXPECT_FALSE(s.rows_changed_since(s.get_serial(), first, end));
    // A serial this surface never showed (another surface's, later) is no copy of it.
    CSurface other;
    ASSERT_FALSE(other.create(1, 1, PixelFormat::Alpha, 0));
    s.update_rows(1, 1);
    EXPECT_FALSE(s.rows_changed_since(other.get_serial() + 1000, first, end));
}

TEST(SurfaceLock, UnlocksExactlyOnce) {
    CCountingSurface s;
    {
        CSurfaceLock lock(s);
        EXPECT_EQ(s.depth, 1);
    }
    EXPECT_EQ(s.depth, 0);
    {
        CSurfaceLock lock(&s);
        lock.unlock();
        EXPECT_EQ(s.depth, 0);
        lock.unlock();  // already unlocked: the second call and the scope's end do nothing
    }
    EXPECT_EQ(s.depth, 0);
    EXPECT_EQ(s.locks, 2);
    CSurfaceLock none(static_cast<ISurface*>(nullptr));  // an optional surface that is absent
    none.unlock();
}

// The picture code locks through the guard (the PNG and JPEG decoders by hand, because
// their libraries' errors longjmp): each surface it touched ends unlocked, after success
// and after failures found while locked.
TEST(SurfaceLock, PictureCodeLeavesEverySurfaceUnlocked) {
    std::vector<std::shared_ptr<CCountingSurface>> all;
    auto surface = [&all](int w, int h, PixelFormat format) {
        auto s = std::make_shared<CCountingSurface>();
        EXPECT_FALSE(s->create(w, h, format, 0));
        all.push_back(s);
        return s;
    };
    auto target = surface(16, 16, PixelFormat::Alpha);
    auto image = surface(8, 8, PixelFormat::Opaque);
    auto mask = surface(8, 8, PixelFormat::Grey);
    auto rule = surface(16, 16, PixelFormat::Grey);

    blend_rect(*target, 1, 1, *image, 0, 0, 8, 8, CBlendParams());
    copy_rect(*target, 0, 0, *image, 0, 0, 8, 8, PixelFormat::Opaque);
    compute_rule_mask(*rule, *target, 100, 20);
    std::vector<uint8_t> png_bytes;
    EXPECT_FALSE(CPng().save(*image, png_bytes, -1));

    // A turned, masked picture is resampled from the locked image and mask.
    auto renderer = std::make_shared<CSoftwareRenderer>();
    ASSERT_FALSE(renderer->initialize(nullptr, 16, 16));
    renderer->set_target(target);
    CSurfaceDraw draw;
    draw.image = image;
    draw.mask = mask;
    draw.source = CRect::from_size(0, 0, 8, 8);
    draw.transform.translate(8, 0).rotate(0.5f);
    CDrawCache cache;
    renderer->draw_surface(draw, cache);
    EXPECT_TRUE(cache.valid);
    auto shot = surface(1, 1, PixelFormat::Opaque);
    EXPECT_FALSE(renderer->capture(*shot));

    std::vector<const uint8_t*> rows;
    for (int y = 0; y < 16; ++y) rows.push_back(target->get_row(y));
    auto scaled = surface(1, 1, PixelFormat::Opaque);
    EXPECT_FALSE(scale_screenshot(CPixelView{rows.data(), 16, 16}, 6, 5, *scaled));

    // Decoders: whole files, then files that fail after the surface was made and locked.
    const std::string png = test::make_png(test::PngSpec(8, 8, PNG_COLOR_TYPE_GRAY, 8, std::vector<uint8_t>(64, 9)));
    auto decoded = surface(1, 1, PixelFormat::Grey);
    EXPECT_FALSE(CPng().load(decoded, test::memory_file(png)));
    EXPECT_TRUE(CPng().load(decoded, test::memory_file(png.substr(0, png.size() - 20))));
    const std::string jpeg = test::flat_jpeg(8, 8, 10, 20, 30);
    EXPECT_FALSE(CJpg().load(decoded, test::memory_file(jpeg)));
    test::PsdHeader h;
    h.channels = 3;
    const uint8_t row[2] = {1, 2};
    const std::string ok = test::packbits_literal(row, 2);
    const std::string whole = test::psd_rle(h, {ok, ok, ok});
    EXPECT_FALSE(CPsdLoader().decode(*decoded, reinterpret_cast<const uint8_t*>(whole.data()), whole.size()));
    const std::string bad = test::psd_rle(h, {ok, ok, std::string("\x00\x01", 2)});  // one pixel short
    EXPECT_TRUE(CPsdLoader().decode(*decoded, reinterpret_cast<const uint8_t*>(bad.data()), bad.size()));

    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i]->depth, 0) << "surface " << i;
        EXPECT_GT(all[i]->locks, 0) << "surface " << i;
    }
}

class CRecordingPresenter : public IPresenter {
public:
    void present(const uint8_t* bgra, int w, int h, int stride) override {
        ++calls;
        first = bgra[0];
        width = w;
        height = h;
        pitch = stride;
    }
    int calls = 0, first = -1, width = 0, height = 0, pitch = 0;
};

TEST(SoftwareRenderer, ScreenTargetsCaptureAndPresent) {
    CRecordingPresenter presenter;
    auto r = std::make_shared<CSoftwareRenderer>();
    EXPECT_TRUE(r->initialize(&presenter, 0, 600));
    EXPECT_TRUE(r->initialize(&presenter, 640, 16385));
    ASSERT_FALSE(r->initialize(&presenter, 4, 3));
    EXPECT_EQ(r->get_width(), 4);
    EXPECT_EQ(r->get_height(), 3);

    auto screen = r->get_target();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->get_format(), PixelFormat::Alpha);
    auto off = std::make_shared<CSurface>();
    r->set_target(off);
    EXPECT_EQ(r->get_target(), off);
    r->set_target(nullptr);
    EXPECT_EQ(r->get_target(), screen);

    screen->fill(0x00332211);  // alpha 0 on the screen
    CSurface shot;
    ASSERT_FALSE(r->capture(shot));
    EXPECT_EQ(shot.get_format(), PixelFormat::Opaque);
    EXPECT_EQ(shot.get_width(), 4);
    EXPECT_EQ(bgra(shot, 3, 2), (std::vector<int>{0x11, 0x22, 0x33, 255}));

    r->begin_scene();
    r->end_scene();
    EXPECT_EQ(presenter.calls, 1);
    EXPECT_EQ(presenter.first, 0x11);
    EXPECT_EQ(presenter.width, 4);
    EXPECT_EQ(presenter.pitch, 16);
    r->clear();
    EXPECT_EQ(screen->get_pixel(0, 0), 0u);

    EXPECT_EQ(r->get_composition_mode(), kCompositionNormal);
    r->set_composition_mode(kCompositionFirst);
    EXPECT_EQ(r->get_composition_mode(), kCompositionFirst);

    auto made = r->create_surface();
    ASSERT_TRUE(made);
    EXPECT_FALSE(made->create(2, 2, PixelFormat::Grey, 0));

    // Without a presenter frames are simply not shown.
    CSoftwareRenderer quiet;
    ASSERT_FALSE(quiet.initialize(nullptr, 2, 2));
    quiet.end_scene();
}

} // namespace
} // namespace corvane
