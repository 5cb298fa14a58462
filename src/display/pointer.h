#pragma once
// What image layers need to deliver pointer events: the pointer (input/pointer.h), and a
// queue for the handlers they fire. Handlers never run while the tree is walked: the
// prepare pass only queues them, and the engine runs the queue afterwards (a handler may
// change the very tree that is being walked).
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "input/pointer.h"

namespace corvane {

using EventHandler = std::function<void()>;

// Shared by every layer of one renderer and by the engine.
class CPointerContext {
public:
    void set_input(std::shared_ptr<IPointerInput> input) { m_input = std::move(input); }
    IPointerInput* input() const { return m_input.get(); }

    // Queues a handler (empty ones are ignored); it runs at the next run_pending.
    void post(const EventHandler& handler) {
        if (handler) m_pending.push_back(handler);
    }
    // Runs the queued handlers in the order they were queued (topmost layer first);
    // handlers queued meanwhile wait for the next call. Returns how many ran.
    size_t run_pending() {
        std::vector<EventHandler> batch;
        batch.swap(m_pending);
        for (auto& h : batch) h();
        return batch.size();
    }
    size_t pending() const { return m_pending.size(); }
    void clear() { m_pending.clear(); }

    // Click (kind 0) and rollover (kind 1) can each be consumed once per frame: the first
    // non-penetrating handler of a kind takes it and later ones of that kind do nothing,
    // so the topmost such layer under the pointer wins. True when the kind was still free
    // (it is taken now); other kinds are never consumed.
    bool try_consume(int kind) {
        if (kind < 0 || kind >= 2) return true;
        if (m_consumed[kind]) return false;
        m_consumed[kind] = true;
        return true;
    }
    // Once per frame, after the handlers of the pointer pass ran.
    void clear_consumed() { m_consumed[0] = m_consumed[1] = false; }

private:
    std::shared_ptr<IPointerInput> m_input;
    std::vector<EventHandler> m_pending;
    bool m_consumed[2] = {false, false};
};

} // namespace corvane
