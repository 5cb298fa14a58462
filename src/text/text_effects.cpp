// The text layer's effects: per-character (or per-block) tweens that reveal, replay and
// hide the text, and the page break that plays the hide effect on the outgoing lines.
#include <algorithm>
#include <numeric>

#include "display/corvane_layer.h"
#include "text/text_layout.h"
#include "tween/tween_registry.h"

namespace corvane {

namespace {

// The property a definition eases, as its laid-out value and a setter.
struct CEased {
    int base = 0;
    int target = 0;
    std::function<void(int)> setter;
};

// Builds the setter and both ends of one tween. A scale diff is a percentage passed through
// percent_to_fixed; other diffs are used as they are. The sum is formed in 64 bits and clamped, so
// base 2,000,000,000 plus diff 500,000,000 gives INT32_MAX instead of wrapping.
CEased eased(const std::shared_ptr<CDisplayObject>& object, int base, const CTextTween& def) {
    CEased e;
    e.base = base;
    const bool scale = def.property == CTextTween::XScale || def.property == CTextTween::YScale;
    const int64_t diff = scale ? int64_t(percent_to_fixed(def.diff)) : int64_t(def.diff);
    e.target = int(std::clamp<int64_t>(int64_t(base) + diff, INT32_MIN, INT32_MAX));
    // Each setter holds only a weak reference, so a tween that outlives its character or block
    // changes nothing and keeps nothing alive.
    std::weak_ptr<CDisplayObject> weak = object;
    switch (def.property) {
    case CTextTween::Left:
        e.setter = [weak](int v) { if (auto o = weak.lock()) o->set_left(v); };
        break;
    case CTextTween::Top:
        e.setter = [weak](int v) { if (auto o = weak.lock()) o->set_top(v); };
        break;
    case CTextTween::XScale:
        e.setter = [weak](int v) { if (auto o = weak.lock()) o->set_xscale(v); };
        break;
    case CTextTween::YScale:
        e.setter = [weak](int v) { if (auto o = weak.lock()) o->set_yscale(v); };
        break;
    case CTextTween::Rotate:
        e.setter = [weak](int v) { if (auto o = weak.lock()) o->set_rotate(v); };
        break;
    // Alpha, and any property value outside the enum, drives alpha clamped to 0..255, so an
    // overshooting ease cannot wrap it.
    default:
        e.setter = [weak](int v) { if (auto o = weak.lock()) o->set_alpha(std::clamp(v, 0, 255)); };
        break;
    }
    return e;
}

} // namespace

// Numbers the parts whose sequence is at or after `first`. Main characters get consecutive orders
// across all lines. Each block gets the order of its first main character, and its ruby is spread
// over the block's range: with main at 4 and 5 and four ruby characters, share is 0.5, so the ruby
// gets 4, 4, 5, 5. If the block has no main characters past `first`, every ruby character gets
// block_first.
void CTextLayer::CLayout::collect_order(const std::vector<LinePtr>& lines, int first, bool random,
                                        std::vector<CTarget>& chars, std::vector<CTarget>& blocks) {
    chars.clear();
    blocks.clear();
    int next = 0;
    for (const LinePtr& line : lines) {
        for (const BlockPtr& b : line->blocks) {
            const int block_first = next;
            bool any = false;
            int main_count = 0;
            for (const CharPtr& c : b->main) {
                if (c->sequence < first) continue;
                chars.push_back({c, next++});
                ++main_count;
                any = true;
            }
            int ruby_count = 0;
            for (const CharPtr& c : b->ruby)
                if (c->sequence >= first) ++ruby_count;
            int j = 0;
            for (const CharPtr& c : b->ruby) {
                if (c->sequence < first) continue;
                const double share = double(main_count) / double(ruby_count);
                chars.push_back({c, block_first + int(double(j++) * share)});
                any = true;
            }
            // A block with nothing at or after `first` gets no entry, so whole-block effects skip
            // it.
            if (any) blocks.push_back({b, block_first});
        }
    }
    if (!random || next == 0) return;
    // One permutation of the main numbering, so ruby keeps starting with its base.
    std::vector<int> order(size_t(next) + 1);
    // The extra last slot maps `next` to itself; a trailing block with only ruby has block_first
    // == next, and min keeps every index in range.
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.begin() + next, m.m_random);
    for (CTarget& t : chars) t.order = order[size_t(std::min(t.order, next))];
    for (CTarget& t : blocks) t.order = order[size_t(std::min(t.order, next))];
}

// Each row reads its base from the object as earlier rows left it, so a second row on the same
// property starts from the first row's start value.
void CTextLayer::CLayout::run_effect(const std::vector<LinePtr>& lines, const CTextTweenList& list, int first,
                                     std::vector<uint32_t>& handles) {
    // Back to the laid-out look before the effect plays (again); an empty list leaves the
    // characters there, shown whole.
    for (const LinePtr& line : lines)
        for (const BlockPtr& b : line->blocks) {
            // A block is reset only when it holds an affected character, so blocks from earlier
            // reveals keep their current look.
            bool concerned = false;
            for (const CharPtr& c : b->main)
                if (c->sequence >= first) c->reset(), concerned = true;
            for (const CharPtr& c : b->ruby)
                if (c->sequence >= first) c->reset(), concerned = true;
            if (concerned) b->reset();
        }
    if (list.empty()) return;
    std::vector<CTarget> ordered_chars, ordered_blocks, random_chars, random_blocks;
    collect_order(lines, first, false, ordered_chars, ordered_blocks);
    // The random order is built at most once per call, so every randomdelay row shares one
    // permutation.
    bool shuffled = false;
    for (const CTextTween& def : list) {
        if (def.randomdelay && !shuffled) {
            collect_order(lines, first, true, random_chars, random_blocks);
            shuffled = true;
        }
        const std::vector<CTarget>& targets = def.entire ? (def.randomdelay ? random_blocks : ordered_blocks)
                                                         : (def.randomdelay ? random_chars : ordered_chars);
        for (const CTarget& t : targets) {
            const CDisplayObject& o = *t.object;
            int base = 0;
            switch (def.property) {
            case CTextTween::Left: base = o.get_left(); break;
            case CTextTween::Top: base = o.get_top(); break;
            case CTextTween::XScale: base = o.get_xscale(); break;
            case CTextTween::YScale: base = o.get_yscale(); break;
            case CTextTween::Rotate: base = o.get_rotate(); break;
            default: base = o.get_alpha(); break;
            }
            CEased e = eased(t.object, base, def);
            const int from = def.in ? e.target : e.base;
            const int to = def.in ? e.base : e.target;
            // Shown at the start value at once, not a frame later.
            e.setter(from);
            // In 64 bits, then clamped: order 3 with delay 50 starts after 150 ms, and a negative
            // delay starts at once.
            const int64_t delay = int64_t(t.order) * def.delay;
            auto tween = std::make_unique<TTween<int>>(std::move(e.setter), double(from), double(to), def.time,
                                                       int(std::clamp<int64_t>(delay, 0, INT32_MAX)), def.ease);
            handles.push_back(m.m_tweens.register_tween(std::move(tween)));
        }
    }
}

// Without `continued` every character is affected again, from sequence 0.
void CTextLayer::start_effect(const CTextTweenList& list, bool continued) {
    const int first = continued ? m_last_reveal : 0;
    // Replaying everything restarts the characters that are still moving.
    if (!continued) stop_effects();
    // Drops ended tweens, so that repeated continued reveals do not make m_running grow.
    std::erase_if(m_running, [&](uint32_t h) { return handles_done(h); });
    CLayout(*this).run_effect(m_lines, list, first, m_running);
    // Characters added after this form the next continued reveal.
    m_last_reveal = m_counter;
}

// A handle the registry no longer knows counts as done. The cast holds because run_effect fills
// both handle lists and registers only TTween<int>.
bool CTextLayer::handles_done(uint32_t handle) const {
    ITween* t = m_tweens.get_tween(handle);
    return !t || static_cast<TTween<int>*>(t)->is_finished();
}

void CTextLayer::stop_effects() {
    for (uint32_t h : m_running) m_tweens.stop_tween(h);
    m_running.clear();
}

// Also makes the next prepare, draw or read-back run finish again.
void CTextLayer::stop_effects_and_mark_changed() {
    stop_effects();
    m_laid_out = false;
}

// True when nothing is running.
bool CTextLayer::effects_complete() const {
    return std::all_of(m_running.begin(), m_running.end(), [&](uint32_t h) { return handles_done(h); });
}

bool CTextLayer::outgoing_complete() const {
    return std::all_of(m_outgoing_running.begin(), m_outgoing_running.end(),
                       [&](uint32_t h) { return handles_done(h); });
}

// The handles stay listed until start_effect prunes the finished ones or stop_effects drops them.
void CTextLayer::finish_effects() {
    for (uint32_t h : m_running) m_tweens.finish_tween(h);
}

// Also stops a previous hide that is still playing, so at most one page is outgoing. With a hide
// list the page is laid out first, so the tweens start from final positions. The lines then move
// to m_outgoing, which draw drops once every hide tween is done.
void CTextLayer::page_clear(const CTextTweenList& hide) {
    stop_effects();
    for (uint32_t h : m_outgoing_running) m_tweens.stop_tween(h);
    m_outgoing_running.clear();
    m_outgoing.clear();
    CLayout layout(*this);
    if (!hide.empty()) {
        if (!m_laid_out) finish();
        layout.run_effect(m_lines, hide, 0, m_outgoing_running);
        m_outgoing = std::move(m_lines);
    }
    // Required after the move, which leaves m_lines valid but unspecified; without a hide list
    // this is what discards the lines.
    m_lines.clear();
    m_counter = 0;
    m_last_reveal = 0;
    m_summed_height = 0;
    m_skip_next_check = false;
    // Gives the new page its first line; the indentation stacks are left as they are.
    layout.start_line();
    m_laid_out = false;
    ++m_layout_revision;
}

} // namespace corvane
