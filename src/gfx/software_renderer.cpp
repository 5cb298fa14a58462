#include "gfx/software_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "gfx/composite.h"
#include "gfx/draw_plan.h"
#include "platform/presenter.h"

namespace corvane {

bool CSoftwareRenderer::initialize(IPresenter* presenter, int width, int height) {
    m_screen.reset();
    m_target.reset();
    m_presenter = presenter;
    m_screen_wrapped = false;
    auto screen = std::make_shared<CSurface>();
    // An empty or absurd client area cannot be drawn into.
    if (screen->create(width, height, PixelFormat::Alpha, 0)) return true;
    m_screen = std::move(screen);
    return false;
}

void CSoftwareRenderer::begin_scene() {
    if (!m_presenter || !m_screen) return;
    const int w = m_screen->get_width(), h = m_screen->get_height();
    uint8_t* memory = m_presenter->frame_memory(w, h);
    if (!memory || m_screen->wraps(memory)) return;
    // The screen keeps its picture: frames are drawn over what the last one left.
    auto screen = std::make_shared<CSurface>();
    if (screen->wrap(memory, w, h, PixelFormat::Alpha)) return;
    const bool had_picture = !m_screen_wrapped;
    if (had_picture) {
        for (int y = 0; y < h; ++y) std::memcpy(screen->get_row(y), m_screen->get_row(y), size_t(w) * 4);
    } else {
        // The presenter's memory moved (a new window surface): the old picture is gone.
        screen->clear();
    }
    m_screen = std::move(screen);
    m_screen_wrapped = true;
}

void CSoftwareRenderer::clear() {
    if (m_screen) m_screen->clear();
}

int CSoftwareRenderer::get_width() const { return m_screen ? m_screen->get_width() : 0; }
int CSoftwareRenderer::get_height() const { return m_screen ? m_screen->get_height() : 0; }

std::shared_ptr<ISurface> CSoftwareRenderer::get_target() {
    if (m_target) return m_target;
    return m_screen;
}

bool CSoftwareRenderer::capture(ISurface& out) {
    if (!m_screen) return true;
    const int w = m_screen->get_width(), h = m_screen->get_height();
    if (out.create(w, h, PixelFormat::Opaque, 0)) return true;
    CSurfaceLock lock(out);
    for (int y = 0; y < h; ++y) {
        uint8_t* d = out.get_row(y);
        const uint8_t* s = m_screen->get_row(y);
        if (!d || !s) continue;
        std::memcpy(d, s, size_t(w) * 4);
        // A format-1 picture is opaque: its fourth byte says so.
        for (int x = 0; x < w; ++x) d[x * 4 + 3] = 255;
    }
    out.update();
    return false;
}

void CSoftwareRenderer::draw_surface(const CSurfaceDraw& draw, CDrawCache& cache) {
    // The kept picture stands for the screen only; the first draw onto it takes it.
    std::shared_ptr<ISurface> under;
    if (!m_target) under = std::move(m_under);
    if (draw_surface_in_memory(*this, draw, cache, std::move(under)) && !m_target) ++m_screen_covers;
}

std::shared_ptr<ISurface> CSoftwareRenderer::create_surface() {
    return std::make_shared<CSurface>();
}

void CSoftwareRenderer::present() {
    if (!m_presenter || !m_screen) return;
    m_presenter->present(m_screen->get_row(0), m_screen->get_width(), m_screen->get_height(),
                         m_screen->get_pitch());
}

// ---- drawing a surface ----

namespace {

bool is_integral(double v) { return std::fabs(v - std::round(v)) < 1e-6; }

bool content_changed(const CDrawnPicture& p, const CSurfaceDraw& d, const CRect& region) {
    return p.image != d.image.get() || p.mask != d.mask.get() ||
           p.image_serial != (d.image ? d.image->get_serial() : 0) ||
           p.mask_serial != (d.mask ? d.mask->get_serial() : 0) || p.region != region ||
           p.smooth != d.smooth;
}

void remember_sources(CDrawnPicture& pic, const CSurfaceDraw& d, const CRect& region) {
    pic.image = d.image.get();
    pic.mask = d.mask.get();
    pic.image_serial = d.image ? d.image->get_serial() : 0;
    pic.mask_serial = d.mask ? d.mask->get_serial() : 0;
    pic.region = region;
    pic.matrix = d.transform;
    pic.smooth = d.smooth;
}

// A pure move by whole pixels keeps the resampled picture: the same pixels land on
// shifted target positions. Anything else (a fractional move, a picture that had been
// clipped to the target) resamples again.
bool reuse_moved_picture(CDrawCache& cache, const CRect& full_box, const CMatrix2D& world) {
    CDrawnPicture& p = cache.picture;
    if (!cache.valid || !p.resampled || cache.clipped || !world.equal_linear(p.matrix)) return false;
    const double dx = double(world.tx) - double(p.matrix.tx);
    const double dy = double(world.ty) - double(p.matrix.ty);
    if (!is_integral(dx) || !is_integral(dy)) return false;
    const int ix = int(std::lround(dx)), iy = int(std::lround(dy));
    if (full_box.get_width() != p.full_box.get_width() || full_box.get_height() != p.full_box.get_height() ||
        full_box.get_left() != p.full_box.get_left() + ix || full_box.get_top() != p.full_box.get_top() + iy)
        return false;
    p.full_box = full_box;
    p.box = CRect::from_size(p.box.get_left() + ix, p.box.get_top() + iy, p.box.get_width(), p.box.get_height());
    p.matrix = world;
    return true;
}

// The first half of drawing: computes the target box and, when needed, the resampled picture.
void prepare_picture(IGraphicsRenderer& renderer, const ISurface& target, const CSurfaceDraw& d,
                     CDrawCache& cache) {
    ISurface& image = *d.image;
    const CMatrix2D& world = d.transform;
    const CRect region = d.source.intersect(CRect::from_size(0, 0, image.get_width(), image.get_height()));
    const PixelFormat format = image.get_format();
    // Most draws reuse their picture: the inverse itself is only needed to resample.
    if (region.is_empty() || (format != PixelFormat::Opaque && format != PixelFormat::Alpha) ||
        !world.is_invertible()) {
        cache.valid = false;
        return;
    }
    const bool changed_content = content_changed(cache.picture, d, region);
    if (!cache.box_stale && !d.changed && !changed_content && cache.valid) return;

    const CRect full_box = centre_box(world, region.get_width(), region.get_height());
    cache.box_stale = false;
    const bool rotscale = world.has_rotation_or_scale();

    // Only moved, no mask: blend straight from the image (the clip is an offset).
    if (!rotscale && !d.mask) {
        CDrawnPicture p;
        p.surface = d.image;
        p.box = p.full_box = full_box;
        p.origin_x = region.get_left();
        p.origin_y = region.get_top();
        p.kind = format;
        remember_sources(p, d, region);
        cache.picture = std::move(p);
        cache.valid = true;
        cache.clipped = false;
        return;
    }
    if (!d.changed && !changed_content && reuse_moved_picture(cache, full_box, world)) return;

    // Clip the box to the target: only what can be seen is resampled.
    const CRect box = full_box.intersect(CRect::from_size(0, 0, target.get_width(), target.get_height()));
    cache.clipped = box != full_box;
    cache.valid = false;
    if (box.is_empty()) return;

    auto surface = renderer.create_surface();
    if (!surface || surface->create(box.get_width(), box.get_height(), PixelFormat::Alpha, 0)) return;

    // Row tables of the source region.
    ISurface* mask = d.mask.get();
    std::vector<const uint8_t*> rows(size_t(region.get_height())), mask_rows;
    CSurfaceLock image_lock(image);
    CSurfaceLock mask_lock(mask);
    if (mask) mask_rows.resize(rows.size());
    bool readable = true;
    for (int y = 0; y < region.get_height() && readable; ++y) {
        const uint8_t* r = image.get_row(region.get_top() + y);
        if (!r) readable = false;
        else rows[size_t(y)] = r + size_t(region.get_left()) * 4;
        if (mask) {
            const uint8_t* m = mask->get_row(region.get_top() + y);
            if (!m) readable = false;
            else mask_rows[size_t(y)] = m + size_t(region.get_left());
        }
    }
    bool outside = false;
    if (readable) {
        CResampleSource src;
        src.image_rows = rows.data();
        src.mask_rows = mask ? mask_rows.data() : nullptr;
        src.image_format = format;
        src.width = region.get_width();
        src.height = region.get_height();
        src.interpolate = d.smooth && rotscale;
        outside = resample_rect(*surface, src, resample_walk(world, box));
    }
    mask_lock.unlock();
    image_lock.unlock();
    if (!readable) return;

    CDrawnPicture p;
    p.surface = std::move(surface);
    p.box = box;
    p.full_box = full_box;
    p.kind = format == PixelFormat::Opaque && !mask && !outside ? PixelFormat::Opaque : PixelFormat::Alpha;
    p.resampled = true;
    remember_sources(p, d, region);
    cache.picture = std::move(p);
    cache.valid = true;
}

} // namespace

namespace {

// Makes the target `under`: the rows copied as they are.
void copy_under(ISurface& target, ISurface& under) {
    copy_rect(target, 0, 0, under, 0, 0, target.get_width(), target.get_height(), under.get_format());
}

bool same_shape(ISurface& a, ISurface& b) {
    return a.get_width() == b.get_width() && a.get_height() == b.get_height() && a.get_format() == b.get_format();
}

} // namespace

bool draw_surface_in_memory(IGraphicsRenderer& renderer, const CSurfaceDraw& d, CDrawCache& cache,
                            std::shared_ptr<ISurface> under) {
    std::shared_ptr<ISurface> target = renderer.get_target();
    if (!target) return false;
    if (under && !same_shape(*under, *target)) under.reset();
    const PixelFormat tf = target->get_format();
    // Whatever does not draw still leaves the target the picture under it.
    auto nothing_drawn = [&] {
        if (under) copy_under(*target, *under);
        return false;
    };
    if (!d.image || (tf != PixelFormat::Opaque && tf != PixelFormat::Alpha)) return nothing_drawn();
    prepare_picture(renderer, *target, d, cache);
    if (!cache.valid) return nothing_drawn();

    const CDrawnPicture& picture = cache.picture;
    const CRect whole = CRect::from_size(0, 0, target->get_width(), target->get_height());
    const CRect area = picture.box.intersect(whole);
    if (area.is_empty()) return nothing_drawn();
    const int sx = picture.origin_x + area.get_left() - picture.box.get_left();
    const int sy = picture.origin_y + area.get_top() - picture.box.get_top();

    CBlendParams p;
    p.mode = d.mode;
    p.source_format = picture.kind;
    p.target_format = tf;
    p.alpha = int(std::clamp(std::floor(double(d.opacity) + 0.5), 0.0, 255.0));
    p.colorkey = d.colorkey & 0xFFFFFF;
    const bool covers = area == whole && picture.kind == PixelFormat::Opaque && p.mode == LayerMode::Normal &&
                        p.alpha == 255;

    ISurface& src = *picture.surface;
    if (renderer.get_composition_mode() == kCompositionFirst) {
        // The first picture of an off-screen group replaces the target. A plain picture
        // is copied as it is; one with its own opacity or mode is blended onto the
        // cleared target so that neither is lost.
        const bool copy = p.mode == LayerMode::Normal && p.alpha == 255;
        if (!copy || area != whole) target->clear();
        if (copy) copy_rect(*target, area.get_left(), area.get_top(), src, sx, sy, area.get_width(),
                            area.get_height(), p.source_format);
        else blend_rect(*target, area.get_left(), area.get_top(), src, sx, sy, area.get_width(),
                        area.get_height(), p);
        renderer.set_composition_mode(kCompositionBlend);
        return covers;
    }
    if (under && area == whole) {
        blend_over_rect(*target, *under, src, sx, sy, p);
        return covers;
    }
    if (under) copy_under(*target, *under);
    blend_rect(*target, area.get_left(), area.get_top(), src, sx, sy, area.get_width(), area.get_height(), p);
    return covers;
}

} // namespace corvane
