// The tags that make, change and delete layers of the tree: lyc, lydel (animedel) and
// lyprop, each keeping the layer's record list current for saves; and the var function
// get_layer_info that reads layers back.
#include <map>

#include "base/debug_log.h"
#include "base/hex.h"
#include "display/corvane_layer.h"
#include "display/layer_records.h"
#include "display/layer_tags.h"
#include "engine/corvane.h"
#include "gfx/renderer.h"
#include "display/display.h"
#include "gfx/surface_manager.h"
#include "vars/corvane_variables.h"
#include "engine/var_tag.h"

namespace corvane {

namespace {

void report_layer_not_found(CCorvane& e, const CScriptBlock& b) {
    debug_log(2, "%s(%d): [%s id=\"%s\"] 指定されたレイヤーが見つかりません。", e.caret().file, b.line, b.name,
              b.get("id"));
}

} // namespace

bool refuse_deep_layer_id(CCorvane& e, const CScriptBlock& b, const std::string& id) {
    if (count_path_parts(id) <= kMaxPathParts) return false;
    debug_log(2, "%s(%d): [%s id=\"%s\"] A layer id has at most %d parts.", e.caret().file, b.line, b.name, id,
              int(kMaxPathParts));
    return true;
}

// Removes the node at id with everything below it (and, unless replaying, their records).
void delete_layer(CCorvane& e, const std::string& id, bool replay) {
    CCorvaneLayer& root = *display_of(e).root();
    std::map<std::string, NodePtr> paths;
    // An empty path would stand for every child of the root: only "" itself goes.
    if (!id.empty()) root.collect_all_paths(id, paths);
    root.set_child(id, nullptr);
    if (replay) return;
    CLayerRecords& records = display_of(e).records();
    records.remove(id);
    for (const auto& [path, node] : paths) records.remove(path);
}

namespace {

void tag_lydel(CCorvane& e, CScriptBlock& b, bool replay) {
    if (refuse_deep_layer_id(e, b, b.get("id"))) return;
    delete_layer(e, b.get("id"), replay);
    if (CDebugLog::instance().mode() != 0) display_of(e).surfaces()->report_memory();
}

// A plain-colour picture: 6 hexadecimal digits are opaque, any other length carries alpha.
[[nodiscard]] std::shared_ptr<ISurface> make_plain(IGraphicsRenderer& renderer, const CScriptBlock& b) {
    const std::string* width = b.find("width");
    const std::string* height = b.find("height");
    const std::string* color = b.find("color");
    if (!width || !height || !color) return nullptr;
    auto surface = renderer.create_surface();
    const PixelFormat format = color->size() == 6 ? PixelFormat::Opaque : PixelFormat::Alpha;
    if (!surface || surface->create(script_atoi(*width), script_atoi(*height), format, 0)) return nullptr;
    // A colour beyond 32 bits keeps its low 32 bits here, while lyedit saturates.
    surface->fill(parse_hex_u32(*color, HexOverflow::Wrap));
    return surface;
}

void tag_lyc(CCorvane& e, CScriptBlock& b, bool replay) {
    if (refuse_deep_layer_id(e, b, b.get("id"))) return;
    CDisplay& display = display_of(e);
    CSurfaceManager& surfaces = *display.surfaces();
    const std::shared_ptr<IGraphicsRenderer>& renderer = display.renderer();
    const std::string& file = b.get("file");

    // What comes from the manager is leased until the new node holds it: every way out
    // before that gives it back (a wrong-format mask first, then the image).
    CSurfaceLease leased_image = file.empty() ? CSurfaceLease() : surfaces.lease(file);
    std::shared_ptr<ISurface> image = leased_image.get();
    if (!image) image = make_plain(*renderer, b);
    if (!image) {
        debug_log(1, "%s(%d): [%s file=\"%s\"] 指定されたファイルは見つからないか、非対応形式です。", e.caret().file,
                  b.line, b.name, file);
        return;
    }
    CSurfaceLease mask;
    if (const std::string* mask_name = b.find("mask")) {
        mask = surfaces.lease(*mask_name);
        if (!mask || mask.get()->get_format() != PixelFormat::Grey) {
            debug_log(1, "%s(%d): [%s mask=\"%s\"] 指定されたファイルは見つからないか、非対応形式です。",
                      e.caret().file, b.line, b.name, *mask_name);
            return;
        }
    }
    if (b.get("economize") == "1") image->economize();

    LayerPtr layer = display.make_layer();
    layer->set_image(image);
    if (mask) {
        layer->set_mask(mask.get());
        // A mask the layer refuses (another size) would otherwise stay taken for good.
        if (layer->get_mask() != mask.get()) mask.give_back();
    }
    layer->set_anchorx(image->get_width() / 2);
    layer->set_anchory(image->get_height() / 2);

    const std::string& id = b.get("id");
    delete_layer(e, id, replay);
    display.root()->set_child(id, std::make_shared<CCorvaneLayer>(renderer, display.surfaces(), layer));
    // The node gives back what its layer holds when it goes.
    mask.hand_over();
    leased_image.hand_over();
    if (!replay) display_of(e).records().replace(id, b);
}

void tag_lyprop(CCorvane& e, CScriptBlock& b, bool replay) {
    const std::string& id = b.get("id");
    if (refuse_deep_layer_id(e, b, id)) return;
    CCorvaneLayer& root = *display_of(e).root();
    NodePtr found = root.find(id);
    CLayerSet* node = found.get();
    if (!node && id == "!") node = &root;
    if (!node) {
        // An id starting with "~" names a message layer.
        CPlane* plane = display_of(e).find_plane_by_id(id);
        if (!plane || !plane->object) {
            report_layer_not_found(e, b);
            return;
        }
        apply_display_properties(*plane->object, b.params);
        if (!replay) display_of(e).records().merge(id, b, {});
        return;
    }
    if (auto* layer = dynamic_cast<CCorvaneLayer*>(node))
        layer->apply_properties(b.params);
    else
        apply_display_properties(*node, b.params);
    if (const std::string* v = b.find("clickablethreshold")) node->set_clickablethreshold(script_atoi(*v));
    if (const std::string* v = b.find("draggable")) node->set_draggable(*v != "0");
    if (const std::string* v = b.find("intermediate_render")) node->set_intermediate_render(*v != "0");
    // One cumulative record holds every property ever set.
    if (!replay) display_of(e).records().merge(id, b, {});
}

// A 16.16 scale in percent, truncated toward zero (65536 -> 100, 98304 -> 150).
int scale_percent(int32_t scale) { return static_cast<int>(int64_t(scale) * 100 / 65536); }

void write_layer_info(CCorvaneVariables& vars, const std::string& prefix, IDisplayObject& layer) {
    vars.set_int(prefix + "left", layer.get_left());
    vars.set_int(prefix + "top", layer.get_top());
    vars.set_int(prefix + "width", layer.get_width());
    vars.set_int(prefix + "height", layer.get_height());
    vars.set_int(prefix + "alpha", layer.get_alpha());
    vars.set_int(prefix + "xscale", scale_percent(layer.get_xscale()));
    vars.set_int(prefix + "yscale", scale_percent(layer.get_yscale()));
    vars.set_int(prefix + "rotate", layer.get_rotate());
    vars.set_int(prefix + "layermode", static_cast<int>(layer.get_layermode()));
    vars.set_int(prefix + "visible", layer.get_visible() ? 1 : 0);
}

// var system=get_layer_info: one layer's properties with `id`, else every layer of the
// tree by its full dotted id in byte order.
void var_get_layer_info(CCorvane& e, const CScriptBlock& b, const std::string& name) {
    CCorvaneVariables& vars = e.variables();
    CCorvaneLayer& root = *display_of(e).root();
    const std::string prefix = name + ".";
    if (const std::string* id = b.find("id")) {
        if (NodePtr node = root.find(*id))
            write_layer_info(vars, prefix, *node);
        else if (CPlane* plane = display_of(e).find_plane_by_id(*id); plane && plane->object)
            write_layer_info(vars, prefix, *plane->object);
        return;
    }
    std::map<std::string, NodePtr> paths; // std::map: ascending byte order of the ids
    root.collect_all_paths("", paths);
    const bool by_id = b.get("style") == "map";
    vars.set_int(prefix + "size", static_cast<int32_t>(paths.size()));
    int index = 0;
    for (const auto& [path, node] : paths) {
        const std::string key = prefix + (by_id ? path : std::to_string(index++)) + ".";
        vars.set_string(key + "id", path);
        write_layer_info(vars, key, *node);
    }
}

} // namespace

void register_layer_tags(CCorvane& engine) {
    engine.register_tag("lyc", tag_lyc);
    engine.register_tag("lydel", tag_lydel);
    engine.register_tag("animedel", tag_lydel);
    engine.register_tag("lyprop", tag_lyprop);
    engine.var_functions().add("get_layer_info", var_get_layer_info);
}

} // namespace corvane
