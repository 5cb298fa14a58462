// The layer tags about pointer events and pixels: lyevent, lydrag and lyedit, with the
// records that let a loaded save rebuild them.
#include <algorithm>
#include <cstring>
#include <string>

#include "base/debug_log.h"
#include "base/hex.h"
#include "display/corvane_layer.h"
#include "display/layer_records.h"
#include "display/layer_tags.h"
#include "display/pointer.h"
#include "engine/corvane.h"
#include "gfx/renderer.h"
#include "display/display.h"
#include "gfx/surface.h"
#include "gfx/surface_manager.h"

namespace corvane {

namespace {

void report_layer(CCorvane& e, const CScriptBlock& b, const char* what) {
    // `what` is one of the fixed messages below, never script text.
    debug_log(2, "%s(%d): [%s id=\"%s\"] %s", e.caret().file, b.line, b.name, b.get("id"), Utf8{what});
}

constexpr const char* kNotFound = "指定されたレイヤーが見つかりません。";
constexpr const char* kNoSurface = "このレイヤーにはサーフェイスがありません。";
constexpr const char* kNoPixels = "このレイヤーはピクセル操作できません。";
constexpr const char* kGreyImage = "このレイヤーの画像は8ビット形式のため、ピクセル操作できません。";

int event_kind(const std::string& type) {
    static constexpr const char* names[kEventKinds] = {"click", "rollover", "rollout", "dragin", "drag", "dragout"};
    for (int k = 0; k < kEventKinds; ++k)
        if (type == names[k]) return k;
    return -1;
}

// What a layer calls when its event happens: the lyevent tag's target, run as an engine
// event. A non-penetrating click or rollover first takes its kind for the frame and does
// nothing when a layer above already took it. The layers that call this belong to the
// engine's own tree, so the engine outlives them.
class CLayerEventTarget {
public:
    CLayerEventTarget(CCorvane& engine, CScriptBlock target, int kind, bool penetrating)
        : m_engine(&engine), m_target(std::move(target)), m_kind(kind), m_penetrating(penetrating) {}

    void operator()() const {
        if (!m_penetrating && !display_of(*m_engine).pointer()->try_consume(m_kind)) return;
        m_engine->dispatch_handler(m_target);
    }

private:
    CCorvane* m_engine;
    CScriptBlock m_target;
    int m_kind;
    bool m_penetrating;
};

void tag_lyevent(CCorvane& e, CScriptBlock& b, bool replay) {
    const int kind = event_kind(b.get("type"));
    const std::string& mode = b.get("mode");
    if (kind < 0) return;
    const std::string& id = b.get("id");
    if (refuse_deep_layer_id(e, b, id)) return;
    NodePtr node = display_of(e).root()->find(id);
    if (!node) return;
    const bool image = node->get_kind() == CLayerSet::kImage;
    CLayerRecords& records = display_of(e).records();
    const std::string& type = b.get("type");

    if (mode == "init") {
        bool penetrating = true;
        if (kind == kEventClick || kind == kEventRollover) {
            const std::string* p = b.find("penetration");
            penetrating = p && *p != "0";
        }
        CScriptBlock target = b;
        // A label without a file is a label of the file that set the handler, not of
        // whatever file runs when the event comes.
        if (target.has("label") && !target.has("file")) target.set("file", e.caret().file);
        node->set_event_handler(kind, CLayerEventTarget(e, std::move(target), kind, penetrating));
        if (image) node->set_event_enabled(kind, true);
        if (replay) return;
        records.erase(id, b.name, {{"type", type}}, true);
        records.append(id, b);
    } else if (mode == "reset") {
        node->set_event_handler(kind, {});
        if (image) node->set_event_enabled(kind, true);
        if (!replay) records.erase(id, b.name, {{"type", type}}, true);
    } else if (mode == "enable") {
        node->set_event_enabled(kind, true);
        if (!replay) records.erase(id, b.name, {{"mode", "disable"}, {"type", type}}, true);
    } else if (mode == "disable") {
        node->set_event_enabled(kind, false);
        if (!replay) records.merge(id, b, {"mode", "type"});
    }
}

void tag_lydrag(CCorvane& e, CScriptBlock& b, bool) {
    if (refuse_deep_layer_id(e, b, b.get("id"))) return;
    NodePtr node = display_of(e).root()->find(b.get("id"));
    if (!node) {
        report_layer(e, b, kNotFound);
        return;
    }
    node->start_drag(true);
    // The dragin handler runs now, as the event of this tag, rather than after the next
    // frame's walk; outside the walk the queue holds nothing else.
    display_of(e).pointer()->run_pending();
}

using PixelEdit = void (*)(uint8_t* p, const uint8_t* colour);

// Pixels are B, G, R, A in memory.
void edit_negative(uint8_t* p, const uint8_t*) {
    for (int c = 0; c < 3; ++c) p[c] = uint8_t(255 - p[c]);
}

double luminance(const uint8_t* p) { return 0.298912 * p[2] + 0.586611 * p[1] + 0.114478 * p[0]; }

void edit_gray(uint8_t* p, const uint8_t*) {
    const uint8_t y = uint8_t(std::min(255.0, luminance(p)));
    p[0] = p[1] = p[2] = y;
}

void edit_sepia(uint8_t* p, const uint8_t*) {
    const double y = luminance(p);
    p[2] = uint8_t(std::min(255, int(y * 240) / 256));
    p[1] = uint8_t(std::min(255, int(y * 200) / 256));
    p[0] = uint8_t(std::min(255, int(y * 145) / 256));
}

void edit_add(uint8_t* p, const uint8_t* colour) {
    for (int c = 0; c < 4; ++c) p[c] = uint8_t(std::min(255, p[c] + colour[c]));
}

void edit_multiply(uint8_t* p, const uint8_t* colour) {
    for (int c = 0; c < 3; ++c) p[c] = uint8_t(p[c] * colour[c] / 256);
}

PixelEdit pixel_edit(const std::string& mode) {
    if (mode == "negative") return edit_negative;
    if (mode == "gray") return edit_gray;
    if (mode == "sepia") return edit_sepia;
    if (mode == "add") return edit_add;
    if (mode == "multiply") return edit_multiply;
    return nullptr;
}

// A copy of a locked image with every row; null when a row is not addressable or the
// copy cannot be made.
[[nodiscard]] std::shared_ptr<ISurface> copy_image(IGraphicsRenderer& renderer, ISurface& image) {
    const int w = image.get_width(), h = image.get_height();
    const PixelFormat format = image.get_format();
    std::shared_ptr<ISurface> copy = renderer.create_surface();
    if (!copy || copy->create(w, h, format, 0)) return nullptr;
    const size_t bytes = size_t(w) * size_t(bytes_per_pixel(format));
    CSurfaceLock lock(*copy);
    bool complete = true;
    for (int y = 0; y < h && complete; ++y) {
        const uint8_t* src = image.get_row(y);
        uint8_t* dst = copy->get_row(y);
        if (!src || !dst) complete = false;
        else std::memcpy(dst, src, bytes);
    }
    copy->update();
    return complete ? copy : nullptr;
}

void tag_lyedit(CCorvane& e, CScriptBlock& b, bool replay) {
    const std::string& id = b.get("id");
    if (refuse_deep_layer_id(e, b, id)) return;
    NodePtr node = display_of(e).root()->find(id);
    if (!node) {
        report_layer(e, b, kNotFound);
        return;
    }
    std::shared_ptr<ISurface> image = node->get_image();
    if (!image) {
        report_layer(e, b, kNoSurface);
        return;
    }
    CSurfaceLock image_lock(*image);
    if (!image->get_row(0)) {
        report_layer(e, b, kNoPixels);
        return;
    }
    // The edits work on 4-byte pixels; an 8-bit image is left as it is.
    if (image->get_bytes_per_pixel() != 4) {
        report_layer(e, b, kGreyImage);
        return;
    }
    CDisplay& display = display_of(e);
    std::shared_ptr<ISurface> copy = copy_image(*display.renderer(), *image);
    image_lock.unlock();
    if (!copy) {
        report_layer(e, b, kNoPixels);
        return;
    }
    // The layer gets its own pixels: other layers showing the same file keep theirs. The
    // new image drops the mask, and the node gives back only what its layer holds, so
    // both are given back to the manager here (the image first).
    {
        CSurfaceLease old_mask(*display.surfaces(), node->get_mask());
        CSurfaceLease old_image(*display.surfaces(), image);
        node->set_image(copy);
    }

    if (PixelEdit edit = pixel_edit(b.get("mode"))) {
        // A colour beyond 32 bits is 0xFFFFFFFF here, while lyc keeps its low 32 bits.
        const uint32_t value = parse_hex_u32(b.get("color"), HexOverflow::Saturate);
        const uint8_t colour[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
        const int w = copy->get_width(), step = copy->get_bytes_per_pixel();
        CSurfaceLock lock(*copy);
        for (int y = 0; y < copy->get_height(); ++y) {
            uint8_t* row = copy->get_row(y);
            if (!row) break;
            for (int x = 0; x < w; ++x) edit(row + size_t(x) * size_t(step), colour);
        }
        copy->update();
    }
    if (!replay) display_of(e).records().append(id, b);
}

} // namespace

void register_layer_event_tags(CCorvane& engine) {
    engine.register_tag("lyevent", tag_lyevent);
    // seton<event> with a layer id is that layer's handler, kept like lyevent's (the same
    // record rebuilds it); delon<event> removes it.
    for (const char* type : {"click", "rollover", "rollout", "dragin", "drag", "dragout"}) {
        const std::string t = type;
        engine.register_tag("seton" + t, [t](CCorvane& e, CScriptBlock& b, bool replay) {
            CScriptBlock event("lyevent", b.params, b.line);
            event.set("type", t);
            event.set("mode", "init");
            tag_lyevent(e, event, replay);
        });
        engine.register_tag("delon" + t, [t](CCorvane& e, CScriptBlock& b, bool replay) {
            CScriptBlock event("lyevent", b.line);
            event.set("id", b.get("id"));
            event.set("type", t);
            event.set("mode", "reset");
            tag_lyevent(e, event, replay);
        });
    }
    engine.register_tag("lydrag", tag_lydrag);
    engine.register_tag("lyedit", tag_lyedit);
}

} // namespace corvane
