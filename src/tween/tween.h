#pragma once
// Tweens: one integer property eased over frame-clock milliseconds (`TTween`), and a
// queue that plays tweens one after another (`CTweenQueue`). All of them are advanced by
// the engine's tween registry (tween/tween_registry.h). End handlers are never run by the
// code that advances a tween: they are posted to the registry that holds it, and the
// engine runs them later, so a handler may delete the very layer or tween that is being
// advanced.
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>

namespace corvane {

// Where a tween posts its end handlers: the registry that holds it.
class ITweenHandlerSink {
public:
    virtual void post_handler(std::function<void()> handler) = 0;

protected:
    ~ITweenHandlerSink() = default;
};

class ITween {
public:
    virtual ~ITween() = default;
    // The registry that holds the tween; a tween that none holds drops its handlers,
    // as nobody could run them.
    virtual void attach(ITweenHandlerSink* sink) { m_sink = sink; }
    // Advances to `now` (frame clock, ms); true when the tween has ended.
    virtual bool update(uint32_t now) = 0;
    // Ends without touching the property and without the end handler.
    virtual void stop() = 0;
    // Jumps to the final value, ends and posts the end handler.
    virtual void finish() = 0;

protected:
    void post_tween_handler(std::function<void()> handler) {
        if (m_sink && handler) m_sink->post_handler(std::move(handler));
    }
    ITweenHandlerSink* sink() const { return m_sink; }

private:
    ITweenHandlerSink* m_sink = nullptr;
};

// Easing types; the names accepted by the `ease` parameter are in ease_type_from_name.
enum : int {
    kEaseLinear = 0,
    kEaseInQuad, kEaseOutQuad, kEaseInOutQuad,
    kEaseInCubic, kEaseOutCubic, kEaseInOutCubic,
    kEaseInQuart, kEaseOutQuart, kEaseInOutQuart,
    kEaseInQuint, kEaseOutQuint, kEaseInOutQuint,
    kEaseInExpo, kEaseOutExpo, kEaseInOutExpo,
    kEaseInCirc, kEaseOutCirc, kEaseInOutCirc,
    kEaseInSine, kEaseOutSine, kEaseInOutSine,
    kEaseInBack, kEaseOutBack, kEaseInOutBack,
    kEaseInElastic, kEaseOutElastic, kEaseInOutElastic,
    kEaseInBounce, kEaseOutBounce, kEaseInOutBounce,
    kEaseCount
};

// "easein_quad" ... "easeinout_bounce" -> 1 ... 30; anything else is linear (0).
int ease_type_from_name(std::string_view name);

// The eased value at time t of a play of duration d (> 0) from b by the change c.
// overshoot 0 and period 0 select the defaults of the back and elastic easings. Types
// outside 0 ... 30 are linear.
double ease_value(int type, double t, double b, double c, double d, double overshoot = 0.0,
                  double period = 0.0);

// Truncation toward zero for the setter; values beyond the range of T are clamped first,
// because the curves have no range limits (elastic and back overshoot, huge deltas).
template <typename T>
inline T tween_value_cast(double v) {
    if constexpr (std::is_integral_v<T>) {
        constexpr double lo = static_cast<double>(std::numeric_limits<T>::min());
        constexpr double hi = static_cast<double>(std::numeric_limits<T>::max());
        if (!(v > lo)) return std::numeric_limits<T>::min(); // also NaN, which cannot happen
        if (v >= hi) return std::numeric_limits<T>::max();
    }
    return static_cast<T>(v);
}

template <typename T>
class TTween : public ITween {
public:
    using Setter = std::function<void(T)>;
    using Handler = std::function<void()>;

    TTween(Setter setter, double from, double to, int duration, int delay = 0, int ease = kEaseLinear)
        : m_ease(ease), m_from(from), m_to(to), m_duration(duration), m_delay(delay),
          m_setter(std::move(setter)) {}

    void set_ease(int ease) { m_ease = ease; }
    void set_overshoot(double v) { m_overshoot = v; }
    void set_period(double v) { m_period = v; }
    // Further plays from the start; -1 forever.
    void set_loop(int count) { m_loop = count; }
    // Further plays alternating direction; -1 forever.
    void set_yoyo(int count) { m_yoyo = count; }
    // Posted once when the tween ends by itself or by finish.
    void set_handler(Handler h) { m_handler = std::move(h); }
    // Posted once when the tween is stopped before its end (a deleted layer, a reset), so
    // that whoever waits for the end handler can stop waiting.
    void set_stop_handler(Handler h) { m_stop_handler = std::move(h); }

    int get_ease() const { return m_ease; }
    double get_from() const { return m_from; }
    double get_to() const { return m_to; }
    int get_duration() const { return m_duration; }
    int get_delay() const { return m_delay; }
    int get_loop() const { return m_loop; }
    int get_yoyo() const { return m_yoyo; }
    bool is_reversed() const { return m_reversed; }
    bool is_finished() const { return m_finished; }

    bool update(uint32_t now) override {
        if (m_finished) return true;
        if (!m_started) {
            m_started = true;
            m_start = now + static_cast<uint32_t>(m_delay);
            m_end = m_start + play_length();
        }
        // Differences, not comparisons, so that the wrap of the 32-bit clock is harmless.
        if (static_cast<int32_t>(now - m_start) <= 0) {
            set(m_from);
            return false;
        }
        // A play without length has no curve to walk (it would be 0/0) and nothing to
        // repeat: it settles on its final value at once, loops or not.
        if (m_duration <= 0) {
            complete();
            return true;
        }
        if (static_cast<int32_t>(now - m_end) >= 0) {
            if (m_loop == 0 && m_yoyo == 0) {
                set(m_to);
                end_by_itself();
                return true;
            }
            // Next play: back to back when this frame lies inside it, else from now.
            m_start = (now - m_end < static_cast<uint32_t>(m_duration)) ? m_end : now;
            m_end = m_start + play_length();
            if (m_loop != 0) {
                if (m_loop != -1) --m_loop;
            } else {
                if (m_yoyo != -1) --m_yoyo;
                std::swap(m_from, m_to);
                m_reversed = !m_reversed;
            }
        }
        const double t = static_cast<double>(now - m_start);
        set(ease_value(m_ease, t, m_from, m_to - m_from, m_duration, m_overshoot, m_period));
        return false;
    }

    void stop() override {
        if (m_finished) return;
        m_finished = true;
        m_handler = nullptr;
        if (m_stop_handler) post_tween_handler(std::move(m_stop_handler));
        m_stop_handler = nullptr;
    }

    void finish() override {
        if (!m_finished) complete();
    }

private:
    uint32_t play_length() const { return m_duration > 0 ? static_cast<uint32_t>(m_duration) : 0u; }
    void set(double v) {
        if (m_setter) m_setter(tween_value_cast<T>(v));
    }
    // The final value: where the remaining yoyo legs would leave the property.
    void complete() {
        set((m_yoyo > 0 && (m_yoyo & 1)) ? m_from : m_to);
        end_by_itself();
    }
    void end_by_itself() {
        m_finished = true;
        m_stop_handler = nullptr;
        if (m_handler) post_tween_handler(std::move(m_handler));
        m_handler = nullptr;
    }

    int m_ease = kEaseLinear;
    double m_overshoot = 0.0;
    double m_period = 0.0;
    double m_from = 0.0;
    double m_to = 0.0;
    int m_duration = 0;
    int m_delay = 0;
    bool m_started = false; // the clock may read 0, so a start time of 0 cannot mean "not yet"
    uint32_t m_start = 0;
    uint32_t m_end = 0;
    int m_loop = 0;
    int m_yoyo = 0;
    bool m_reversed = false;
    Setter m_setter;
    Handler m_handler;
    Handler m_stop_handler;
    bool m_finished = false;
};

// Plays its tweens one after another; each one's start (and delay) counts from the frame
// in which the previous one ended.
class CTweenQueue : public ITween {
public:
    void add(std::unique_ptr<ITween> tween) {
        if (!tween) return;
        // A queue not held yet hands its sink on when the registry takes it.
        if (sink()) tween->attach(sink());
        m_tweens.push_back(std::move(tween));
    }
    void attach(ITweenHandlerSink* sink) override {
        ITween::attach(sink);
        for (auto& t : m_tweens) t->attach(sink);
    }
    bool empty() const { return m_tweens.empty(); }
    size_t size() const { return m_tweens.size(); }

    bool update(uint32_t now) override;
    void stop() override;
    void finish() override;

private:
    std::deque<std::unique_ptr<ITween>> m_tweens; // front = playing
};

} // namespace corvane
