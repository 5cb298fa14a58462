// The surface cache: sharing by name, the byte limit, the release queue and the memory
// report lines.
#include <gtest/gtest.h>

#include "base/debug_log.h"
#include "gfx/software_renderer.h"
#include "gfx/surface_manager.h"
#include "common/gfx_fixtures.h"

namespace corvane {
namespace {

// Decodes "W H" text files into grey surfaces of that size, counting decodes.
class CSizeLoader : public IImageLoader {
public:
    void get_extensions(std::vector<std::string>& out) const override { out = {"img"}; }
    bool load(const std::shared_ptr<ISurface>& surface, const std::shared_ptr<CFile>& file) override {
        char text[32] = {};
        file->read(text, sizeof text - 1);
        int w = 0, h = 0;
        if (std::sscanf(text, "%d %d", &w, &h) != 2) return true;
        ++decodes;
        return surface->create(w, h, PixelFormat::Grey, 0);
    }
    int decodes = 0;
};

class SurfaceManagerTest : public test::CTempFolderTest {
protected:
    void SetUp() override {
        test::CTempFolderTest::SetUp();
        m_renderer = std::make_shared<CSoftwareRenderer>();
        ASSERT_FALSE(m_renderer->initialize(nullptr, 8, 8));
        m_loaders = std::make_shared<CImageLoaders>();
        m_loader = std::make_shared<CSizeLoader>();
        ASSERT_FALSE(m_loaders->register_loader(m_loader));
        write_file("a.img", "100 10");  // 1000 bytes
        write_file("b.img", "200 10");  // 2000
        write_file("c.img", "300 10");  // 3000
        write_file("bad.img", "?");
    }
    CSurfaceManager manager(int64_t limit) { return CSurfaceManager(m_renderer, m_loaders, limit); }

    std::shared_ptr<CSoftwareRenderer> m_renderer;
    std::shared_ptr<CImageLoaders> m_loaders;
    std::shared_ptr<CSizeLoader> m_loader;
};

TEST_F(SurfaceManagerTest, NoLimitDecodesAgainLimitReuses) {
    auto m0 = manager(0);
    m0.release(m0.get("a"));
    EXPECT_TRUE(m0.get_cached().empty());
    EXPECT_EQ(m0.total_bytes(), 0);
    m0.release(m0.get("a"));
    EXPECT_EQ(m_loader->decodes, 2);

    auto m = manager(10000);
    auto first = m.get("a");
    m.release(first);
    EXPECT_EQ(m.get_cached().count("a"), 1u);
    EXPECT_EQ(m.total_bytes(), 1000);
    auto again = m.get("a");
    EXPECT_EQ(again, first);
    EXPECT_EQ(m_loader->decodes, 3);
    EXPECT_EQ(m.total_bytes(), 1000);  // revived from the cache, not counted twice
    EXPECT_TRUE(m.get_cached().empty());
    EXPECT_EQ(m.get_ref_count(again), 1);
}

TEST_F(SurfaceManagerTest, SharedByNameWithCounts) {
    auto m = manager(0);
    auto one = m.get("a");
    auto two = m.get("a");
    ASSERT_TRUE(one);
    EXPECT_EQ(one, two);
    EXPECT_EQ(m.get_ref_count(one), 2);
    EXPECT_EQ(m_loader->decodes, 1);
    m.release(one);
    EXPECT_EQ(m.get_active().count("a"), 1u);
    EXPECT_EQ(m.get_ref_count(one), 1);
    m.release(two);
    EXPECT_TRUE(m.get_active().empty());
    EXPECT_EQ(m.get_ref_count(one), 0);
    m.release(two);  // no longer held: ignored
    m.release(std::make_shared<CSurface>());
    m.release(nullptr);
    EXPECT_EQ(m.total_bytes(), 0);
    // The holder's reference outlives the manager's accounting.
    EXPECT_EQ(one->get_width(), 100);
}

TEST_F(SurfaceManagerTest, LeaseGivesBackUnlessHandedOver) {
    auto m = manager(100000);
    {
        CSurfaceLease lease = m.lease("a");
        ASSERT_TRUE(lease);
        EXPECT_EQ(m.get_ref_count(lease.get()), 1);
    }
    EXPECT_EQ(m.get_cached().count("a"), 1u);  // given back when the lease ended
    std::shared_ptr<ISurface> kept;
    {
        CSurfaceLease lease = m.lease("a");
        kept = lease.hand_over();
        EXPECT_FALSE(lease);
    }
    EXPECT_EQ(m.get_ref_count(kept), 1);  // now the holder's to give back
    {
        CSurfaceLease lease = m.lease("a");
        EXPECT_EQ(m.get_ref_count(kept), 2);
        lease.give_back();
        EXPECT_EQ(m.get_ref_count(kept), 1);
    }
    EXPECT_EQ(m.get_ref_count(kept), 1);  // given back once, however the lease ends
    {
        // Moving passes the duty on; assigning over a lease gives back what it held.
        CSurfaceLease first = m.lease("b");
        CSurfaceLease second = std::move(first);
        EXPECT_FALSE(first);
        const std::shared_ptr<ISurface> b = second.get();
        EXPECT_EQ(m.get_ref_count(b), 1);
        second = m.lease("c");
        EXPECT_EQ(m.get_ref_count(b), 0);
        EXPECT_EQ(m.get_active().count("c"), 1u);
    }
    EXPECT_EQ(m.get_active().count("c"), 0u);
    // A failed get leases nothing; a surface the manager never gave out is ignored.
    EXPECT_FALSE(m.lease("missing"));
    CSurfaceLease stranger(m, std::make_shared<CSurface>());
    stranger.give_back();
    m.release(kept);
    EXPECT_TRUE(m.get_active().empty());
    EXPECT_EQ(m.get_cached().size(), 3u);
}

TEST_F(SurfaceManagerTest, FailureRecordsNothing) {
    auto m = manager(100000);
    EXPECT_EQ(m.get("bad"), nullptr);
    EXPECT_EQ(m.get("missing"), nullptr);
    EXPECT_TRUE(m.get_active().empty());
    EXPECT_EQ(m.total_bytes(), 0);
}

TEST_F(SurfaceManagerTest, LimitEvictsOldestReleasedFirst) {
    auto m = manager(5000);
    auto a = m.get("a"), b = m.get("b");
    m.release(b);  // released first: oldest
    m.release(a);
    EXPECT_EQ(m.get_cached().size(), 2u);
    EXPECT_EQ(m.total_bytes(), 3000);
    auto c = m.get("c");  // 3000 + 3000 > 5000 only after decoding: nothing evicted yet
    EXPECT_EQ(m.total_bytes(), 6000);
    EXPECT_EQ(m.get_cached().size(), 2u);
    // The total is above the limit, so the next released surface is freed at once.
    m.release(c);
    EXPECT_EQ(m.total_bytes(), 3000);
    EXPECT_EQ(m.get_cached().count("c"), 0u);
    // A cached surface fetched again and released above the limit is freed too.
    c = m.get("c");
    a = m.get("a");  // from the cache: total unchanged
    EXPECT_EQ(m.total_bytes(), 6000);
    m.release(a);
    EXPECT_EQ(m.total_bytes(), 5000);
    m.trim();  // not above the limit: nothing to drop
    EXPECT_EQ(m.get_cached().count("b"), 1u);
    m.release(c);  // 5000 is not above 5000: cached
    EXPECT_EQ(m.get_cached().size(), 2u);
    write_file("d.img", "100 1");
    ASSERT_TRUE(m.get("d"));  // trim ran before decoding, at 5000: nothing dropped
    EXPECT_EQ(m.total_bytes(), 5100);
    m.trim();  // 5100 > 5000: b (the oldest) goes, and that is enough
    EXPECT_EQ(m.get_cached().count("b"), 0u);
    EXPECT_EQ(m.get_cached().count("c"), 1u);
    EXPECT_EQ(m.total_bytes(), 3100);
}

TEST_F(SurfaceManagerTest, DropAndEmptyCache) {
    auto m = manager(100000);
    m.release(m.get("a"));
    m.release(m.get("b"));
    auto active = m.get("c");
    m.drop("c");  // active names are never dropped
    EXPECT_EQ(m.get_active().count("c"), 1u);
    m.drop("a");
    EXPECT_EQ(m.total_bytes(), 5000);
    m.empty_cache();
    EXPECT_TRUE(m.get_cached().empty());
    EXPECT_EQ(m.total_bytes(), 3000);
    EXPECT_EQ(m.get("a")->get_width(), 100);  // decoded again after the drop
}

TEST_F(SurfaceManagerTest, MemoryReportLines) {
    auto& log = CDebugLog::instance();
    std::string out;
    log.set_sink([&out](std::string_view line) { out += line; });
    auto m = manager(100000);
    auto a = m.get("a"), b = m.get("b");
    m.release(m.get("c"));

    log.set_mode(0);  // log off: nothing
    log.set_level(3);
    m.report_memory();
    EXPECT_EQ(out, "");

    log.set_mode(1);
    m.report_memory();
    EXPECT_EQ(out, "Active(0.002861MB): a, b, \nCache (0.002861MB): c, \n");
    out.clear();
    m.release(a);
    m.release(b);
    m.release(m.get("c"));
    m.empty_cache();
    m.report_memory();
    EXPECT_EQ(out, "Active(0.000000MB): \nCache (0.000000MB): \n");
    out.clear();
    log.set_level(2);  // the report is level 3
    m.report_memory();
    EXPECT_EQ(out, "");
    log.set_mode(0);
    log.set_level(0);
    log.set_sink({});
}

} // namespace
} // namespace corvane
