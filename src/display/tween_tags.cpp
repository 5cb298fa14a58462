// The tween tags: lytween, lytweendel, tweenset and /tweenset.
//
// Every end handler a tag gives a tween runs later, as the engine takes the handlers the
// registry collected (never inside the advance), and only while the tree it was made for
// is still the engine's tree: boot and reset start a new tree, and with it a new state.
#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/debug_log.h"
#include "display/corvane_layer.h"
#include "display/layer_records.h"
#include "display/layer_tags.h"
#include "tween/tween.h"
#include "tween/tween_registry.h"
#include "engine/corvane.h"
#include "display/display.h"
#include "display/tween_tag_state.h"
#include "gfx/surface_manager.h"

namespace corvane {

namespace {

enum TweenProperty : int { kPropLeft, kPropTop, kPropAlpha, kPropXScale, kPropYScale, kPropRotate, kPropNone };

TweenProperty property_from_name(const std::string& name) {
    static const std::pair<const char*, TweenProperty> kNames[] = {
        {"left", kPropLeft},     {"top", kPropTop},       {"alpha", kPropAlpha},
        {"xscale", kPropXScale}, {"yscale", kPropYScale}, {"rotate", kPropRotate},
    };
    for (const auto& [text, prop] : kNames)
        if (name == text) return prop;
    return kPropNone;
}

CTweenTagState& state_of(CCorvane& e) { return display_of(e).tween_tags(e); }

std::weak_ptr<CTweenTagState> weak_state_of(CCorvane& e) { return display_of(e).tween_tag_state(); }

// What a tween tag names: a node by path, "!" for the root when no node has that name,
// or "~" + name for a message layer's plane.
struct CTarget {
    NodePtr node;
    CPlane* plane = nullptr;
    DisplayObjectPtr object() const { return node ? DisplayObjectPtr(node) : plane->object; }
    explicit operator bool() const { return node || (plane && plane->object); }
};

CTarget find_target(CCorvane& e, const std::string& id) {
    CDisplay& display = display_of(e);
    const auto& root = display.root();
    CTarget t;
    t.node = root->find(id);
    if (!t.node && id == "!") t.node = root;
    if (!t.node) t.plane = display.find_plane_by_id(id);
    return t;
}

void attach(const CTarget& target, std::shared_ptr<CTweenHandle> handle) {
    if (auto* layer = dynamic_cast<CCorvaneLayer*>(target.node.get()))
        layer->add_tween(std::move(handle));
    else if (target.plane)
        target.plane->tweens.push_back(std::move(handle));
}

TTween<int>::Setter make_setter(const DisplayObjectPtr& node, TweenProperty prop) {
    // A weak reference: a tween must not keep a deleted layer alive.
    std::weak_ptr<IDisplayObject> weak = node;
    switch (prop) {
    case kPropLeft:
        return [weak](int v) { if (auto o = weak.lock()) o->set_left(v); };
    case kPropTop:
        return [weak](int v) { if (auto o = weak.lock()) o->set_top(v); };
    case kPropAlpha:
        return [weak](int v) { if (auto o = weak.lock()) o->set_alpha(v); };
    case kPropXScale:
        return [weak](int v) { if (auto o = weak.lock()) o->set_xscale(v); };
    case kPropYScale:
        return [weak](int v) { if (auto o = weak.lock()) o->set_yscale(v); };
    default:
        return [weak](int v) { if (auto o = weak.lock()) o->set_rotate(v); };
    }
}

// The property as a tag writes it: scales in percent (the one whose fixed-point form is
// the value, when there is one), the others as they are.
int property_in_tag_units(const IDisplayObject& o, TweenProperty prop) {
    auto percent = [](int32_t fixed) {
        const int64_t guess = (int64_t(fixed) * 100 + (fixed >= 0 ? 32768 : -32768)) / 65536;
        for (int64_t p = guess - 1; p <= guess + 1; ++p)
            if (percent_to_fixed(static_cast<int>(p)) == fixed) return static_cast<int>(p);
        return static_cast<int>(guess);
    };
    switch (prop) {
    case kPropLeft: return o.get_left();
    case kPropTop: return o.get_top();
    case kPropAlpha: return o.get_alpha();
    case kPropXScale: return percent(o.get_xscale());
    case kPropYScale: return percent(o.get_yscale());
    default: return o.get_rotate();
    }
}

bool flag(const CScriptBlock& b, const char* key) {
    const std::string* v = b.find(key);
    return v && *v != "0";
}

// Ends the sync wait `token` if the script is still in it. A tween that is stopped
// (its layer deleted) ends the wait too, so the script never waits for an end that
// cannot come.
void end_sync_wait(const std::weak_ptr<CTweenTagState>& weak, uint64_t token) {
    const std::shared_ptr<CTweenTagState> s = weak.lock();
    if (!s || !s->is_current() || s->wait_token != token) return;
    s->wait_token = 0;
    if (s->engine->status() == CCorvane::STATUS_WAIT) s->engine->set_status(CCorvane::STATUS_RUN);
}

void delete_when_ended(const std::weak_ptr<CTweenTagState>& weak, const std::string& id,
                       const std::weak_ptr<CLayerSet>& target) {
    const std::shared_ptr<CTweenTagState> s = weak.lock();
    if (!s || !s->is_current()) return;
    CCorvane& e = *s->engine;
    const NodePtr node = target.lock();
    // Only the layer the tween animated: the id may name a newer layer by now, and the
    // root itself cannot be deleted.
    if (!node || node == display_of(e).root() || find_target(e, id).node != node) return;
    delete_layer(e, id, false);
    if (CDebugLog::instance().mode() != 0) display_of(e).surfaces()->report_memory();
}

void record_lytween(CCorvane& e, const CScriptBlock& b, const std::string& id, const std::string& param, int loop,
                    int yoyo, bool deletes) {
    CLayerRecords& records = display_of(e).records();
    // A tween that never ends, or that deletes its layer, is played again on load;
    // any other tween is kept as the property value it leaves.
    if (loop == -1 || yoyo == -1 || deletes) {
        records.append(id, b);
        return;
    }
    CScriptBlock props("lyprop", b.line);
    props.set("id", id);
    props.set(param, (loop == 0 && (yoyo & 1)) ? b.get("from") : b.get("to"));
    records.merge(id, props, {});
}

void tag_lytween(CCorvane& e, CScriptBlock& b, bool replay) {
    const std::string& id = b.get("id");
    if (refuse_deep_layer_id(e, b, id)) return;
    const CTarget target = find_target(e, id);
    if (!target) {
        debug_log(2, "%s(%d): [%s id=\"%s\"] 指定されたレイヤーが見つかりません。", e.caret().file, b.line, b.name, id);
        return;
    }
    const std::string& param = b.get("param");
    const TweenProperty prop = property_from_name(param);
    if (prop == kPropNone) {
        debug_log(2, "%s(%d): [%s param=\"%s\"] 指定されたパラメータはトゥイーンできません。", e.caret().file, b.line,
                  b.name, param);
        return;
    }

    int from = b.get_int("from");
    int to = b.get_int("to");
    if (prop == kPropXScale || prop == kPropYScale) {
        from = percent_to_fixed(from);
        to = percent_to_fixed(to);
    }
    const int duration = b.has("time") ? b.get_int("time") : b.get_int("msec");
    auto tween = std::make_unique<TTween<int>>(make_setter(target.object(), prop), from, to, duration, b.get_int("delay"),
                                               ease_type_from_name(b.get("ease")));
    int loop = 0;
    int yoyo = 0;
    if (const std::string* v = b.find("loop"))
        loop = script_atoi(*v);
    else if (const std::string* r = b.find("repeat"))
        loop = script_atoi(*r);
    else
        yoyo = b.get_int("yoyo");
    // Every negative count plays forever (and never counts down past the int range).
    loop = std::max(loop, -1);
    yoyo = std::max(yoyo, -1);
    tween->set_loop(loop);
    tween->set_yoyo(yoyo);

    CTweenTagState& state = state_of(e);
    const auto weak = weak_state_of(e);
    // A replayed tag rebuilds a picture: it never joins a collection nor waits.
    const bool collect = state.queue && !replay;
    const bool deletes = flag(b, "delete");
    bool waits = false;
    uint64_t token = 0;
    if (flag(b, "sync")) {
        if (!replay) {
            waits = true;
            token = collect ? state.queue_token : ++state.next_token;
            tween->set_handler([weak, token] { end_sync_wait(weak, token); });
            tween->set_stop_handler([weak, token] { end_sync_wait(weak, token); });
        }
    } else if (deletes) {
        tween->set_handler([weak, id, node = std::weak_ptr<CLayerSet>(target.node)] { delete_when_ended(weak, id, node); });
    } else if (b.has("file") || b.has("label") || b.has("handler")) {
        CScriptBlock target(b.name, b.params, b.line);
        if (target.has("label") && !target.has("file")) target.set("file", e.caret().file);
        tween->set_handler([weak, target = std::move(target)] {
            const std::shared_ptr<CTweenTagState> s = weak.lock();
            if (s && s->is_current()) s->engine->dispatch_handler(target);
        });
    }

    if (collect) {
        state.queue->add(std::move(tween));
        if (std::find(state.ids.begin(), state.ids.end(), id) == state.ids.end()) state.ids.push_back(id);
        if (waits) state.queue_sync = true;
    } else {
        if (waits) state.wait_token = token;
        attach(target, e.tweens().start(std::move(tween)));
        if (waits) e.set_status(CCorvane::STATUS_WAIT);
    }
    if (!replay) record_lytween(e, b, id, param, loop, yoyo, deletes);
}

void tag_lytweendel(CCorvane& e, CScriptBlock& b, bool replay) {
    const std::string& id = b.get("id");
    if (refuse_deep_layer_id(e, b, id)) return;
    const CTarget target = find_target(e, id);
    if (!target) return;
    // Each tween jumps to its final value; the handlers run with the next frame's.
    if (auto* layer = dynamic_cast<CCorvaneLayer*>(target.node.get()))
        layer->finish_tweens();
    else if (target.plane)
        target.plane->finish_tweens();
    if (replay) return;
    // The recorded tweens are those that never end (or delete their layer): each leaves
    // its property where it stopped, and that value is what a load must show.
    CLayerRecords& records = display_of(e).records();
    CScriptBlock props("lyprop", b.line);
    props.set("id", id);
    bool any = false;
    if (const CLayerRecords::List* list = records.find(id)) {
        const DisplayObjectPtr object = target.object();
        for (const CScriptBlock& r : *list) {
            if (r.name != "lytween" || !object) continue;
            const std::string& param = r.get("param");
            const TweenProperty prop = property_from_name(param);
            if (prop == kPropNone) continue;
            props.set(param, std::to_string(property_in_tag_units(*object, prop)));
            any = true;
        }
    }
    records.erase(id, "lytween", {}, true);
    if (any) records.merge(id, props, {});
}

void tag_tweenset(CCorvane& e, CScriptBlock&, bool) {
    CTweenTagState& state = state_of(e);
    if (state.queue) return;
    state.queue = std::make_unique<CTweenQueue>();
    state.ids.clear();
    state.queue_sync = false;
    state.queue_token = ++state.next_token;
}

void tag_end_tweenset(CCorvane& e, CScriptBlock&, bool) {
    CTweenTagState& state = state_of(e);
    if (!state.queue) return;
    std::unique_ptr<CTweenQueue> queue = std::move(state.queue);
    std::vector<std::string> ids = std::move(state.ids);
    state.ids.clear();
    if (queue->empty()) return;
    const std::shared_ptr<CTweenHandle> handle = e.tweens().start(std::move(queue));
    for (const std::string& id : ids)
        if (const CTarget target = find_target(e, id)) attach(target, handle);
    // A sync tween of the set waits from here: waiting at its own tag would keep the
    // script from ever reaching this tag, and the set would never start.
    if (state.queue_sync) {
        state.wait_token = state.queue_token;
        e.set_status(CCorvane::STATUS_WAIT);
    }
}

} // namespace

bool CTweenTagState::is_current() const {
    const auto r = root.lock();
    return r && r == display_of(*engine).root();
}

void register_tween_tags(CCorvane& engine) {
    engine.register_tag("lytween", tag_lytween);
    engine.register_tag("lytweendel", tag_lytweendel);
    engine.register_tag("tweenset", tag_tweenset);
    engine.register_tag("/tweenset", tag_end_tweenset);
}

} // namespace corvane
