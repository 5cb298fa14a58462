/*
 * Maps ease names to type numbers and computes the eased value of each type. It also advances,
 * stops and finishes a CTweenQueue. ease_value takes elapsed time t, start b, change c and
 * duration d. The in-out curves work in half-durations, and most curves are closed forms in t / d.
 * A queue advances only its front tween and pops each one that ends, so the next one starts in
 * that same frame. stop and finish move the whole queue out before touching any tween.
 */
#include "tween/tween.h"

#include <cmath>

namespace corvane {

namespace {

// These constants are single-precision values widened to double: the curves are
// defined with them, and scripts rely on the exact values the curves produce.
constexpr double kPi = static_cast<double>(3.14159265358979323846f);
constexpr double kTwoPi = static_cast<double>(6.28318530717958647692f);
constexpr double kBackOvershoot = static_cast<double>(1.70158f);
constexpr double kBackInOutFactor = static_cast<double>(1.525f);
constexpr double kElasticPeriod = static_cast<double>(0.3f);
constexpr double kElasticInOutPeriod = static_cast<double>(0.45f);

// Each name's index equals its enum value. Index 0 is never matched, because the lookup starts at
// 1 and an empty name is handled before the loop.
constexpr std::string_view kEaseNames[kEaseCount] = {
    "",
    "easein_quad", "easeout_quad", "easeinout_quad",
    "easein_cubic", "easeout_cubic", "easeinout_cubic",
    "easein_quart", "easeout_quart", "easeinout_quart",
    "easein_quint", "easeout_quint", "easeinout_quint",
    "easein_expo", "easeout_expo", "easeinout_expo",
    "easein_circ", "easeout_circ", "easeinout_circ",
    "easein_sine", "easeout_sine", "easeinout_sine",
    "easein_back", "easeout_back", "easeinout_back",
    "easein_elastic", "easeout_elastic", "easeinout_elastic",
    "easein_bounce", "easeout_bounce", "easeinout_bounce",
};

// The bounce easing-out of change c at time t of d.
double bounce(double t, double c, double d) {
    // Four parabolic arcs split by v, each offset so the result climbs to c. At v = 0 it returns
    // 0. At v = 1, v becomes 0.125 / 2.75, and 7.5625 * v * v = 0.015625, which adds to 0.984375
    // to give exactly c.
    double v = t / d;
    if (v < 1.0 / 2.75) return c * 7.5625 * v * v;
    if (v < 2.0 / 2.75) {
        v -= 1.5 / 2.75;
        return c * (7.5625 * v * v + 0.75);
    }
    if (v < 2.5 / 2.75) {
        v -= 2.25 / 2.75;
        return c * (7.5625 * v * v + 0.9375);
    }
    v -= 2.625 / 2.75;
    return c * (7.5625 * v * v + 0.984375);
}

} // namespace

int ease_type_from_name(std::string_view name) {
    // Empty and unknown names both give linear.
    if (name.empty()) return kEaseLinear;
    for (int i = 1; i < kEaseCount; ++i)
        if (kEaseNames[i] == name) return i;
    return kEaseLinear;
}

double ease_value(int type, double t, double b, double c, double d, double overshoot, double period) {
    // x is the fraction of d that has passed. u counts half-durations from 0 to 2 for the in-out
    // curves, and h is half the change. For kEaseInOutQuad at t = d / 2, u = 1 is not below 1, so
    // v = 0 and the result is b - h * (0 - 1) = b + h, the midpoint.
    const double x = t / d;
    const double u = t / (d / 2);
    const double h = c / 2;
    // An overshoot of 0 selects the default, and the same rule applies to period in the elastic
    // cases.
    const double s = overshoot != 0.0 ? overshoot : kBackOvershoot;
    switch (type) {
    case kEaseInQuad:
        return b + c * x * x;
    case kEaseOutQuad:
        return b - c * x * (x - 2);
    case kEaseInOutQuad: {
        if (u < 1) return b + h * u * u;
        const double v = u - 1;
        return b - h * (v * (v - 2) - 1);
    }
    case kEaseInCubic:
        return b + c * x * x * x;
    case kEaseOutCubic: {
        const double y = x - 1;
        return b + c * (y * y * y + 1);
    }
    case kEaseInOutCubic: {
        if (u < 1) return b + h * u * u * u;
        const double v = u - 2;
        return b + h * (v * v * v + 2);
    }
    case kEaseInQuart:
        return b + c * x * x * x * x;
    case kEaseOutQuart: {
        const double y = x - 1;
        return b - c * (y * y * y * y - 1);
    }
    case kEaseInOutQuart: {
        if (u < 1) return b + h * u * u * u * u;
        const double v = u - 2;
        return b - h * (v * v * v * v - 2);
    }
    case kEaseInQuint:
        return b + c * x * x * x * x * x;
    case kEaseOutQuint: {
        const double y = x - 1;
        return b + c * (y * y * y * y * y + 1);
    }
    case kEaseInOutQuint: {
        if (u < 1) return b + h * u * u * u * u * u;
        const double v = u - 2;
        return b + h * (v * v * v * v * v + 2);
    }
    case kEaseInExpo:
        // Without these checks the expo curves would miss their ends. For example, easein_expo at
        // t = 0 would give b + c / 1024, because 2^-10 is not zero.
        if (t == 0) return b;
        return b + c * std::pow(2.0, 10 * (x - 1));
    case kEaseOutExpo:
        if (t == d) return b + c;
        return b + c * (1 - std::pow(2.0, -10 * x));
    case kEaseInOutExpo:
        if (t == 0) return b;
        if (t == d) return b + c;
        if (u < 1) return b + h * std::pow(2.0, 10 * (u - 1));
        return b + h * (2 - std::pow(2.0, -10 * (u - 1)));
    case kEaseInCirc:
        return b - c * (std::sqrt(1 - x * x) - 1);
    case kEaseOutCirc: {
        const double y = x - 1;
        return b + c * std::sqrt(1 - y * y);
    }
    case kEaseInOutCirc: {
        if (u < 1) return b - h * (std::sqrt(1 - u * u) - 1);
        const double v = u - 2;
        return b + h * (std::sqrt(1 - v * v) + 1);
    }
    case kEaseInSine:
        return b + c - c * std::cos(x * kPi / 2);
    case kEaseOutSine:
        return b + c * std::sin(x * kPi / 2);
    case kEaseInOutSine:
        return b - h * (std::cos(kPi * x) - 1);
    case kEaseInBack:
        return b + c * x * x * ((s + 1) * x - s);
    case kEaseOutBack: {
        const double y = x - 1;
        return b + c * (y * y * ((s + 1) * y + s) + 1);
    }
    case kEaseInOutBack: {
        const double s2 = s * kBackInOutFactor;
        if (u < 1) return b + h * u * u * ((s2 + 1) * u - s2);
        const double v = u - 2;
        return b + h * (v * v * ((s2 + 1) * v + s2) + 2);
    }
    case kEaseInElastic: {
        if (t == 0) return b;
        if (x == 1) return b + c;
        // The default period scales with d, and q shifts the sine by a quarter period.
        const double p = period != 0.0 ? period : kElasticPeriod * d;
        const double q = p / 4;
        const double y = x - 1;
        return b - c * std::pow(2.0, 10 * y) * std::sin((d * y - q) * kTwoPi / p);
    }
    case kEaseOutElastic: {
        if (t == 0) return b;
        if (x == 1) return b + c;
        const double p = period != 0.0 ? period : kElasticPeriod * d;
        const double q = p / 4;
        return b + c + c * std::pow(2.0, -10 * x) * std::sin((d * x - q) * kTwoPi / p);
    }
    case kEaseInOutElastic: {
        if (t == 0) return b;
        if (u == 2) return b + c;
        const double p = period != 0.0 ? period : kElasticInOutPeriod * d;
        const double q = p / 4;
        const double k = u - 1;
        const double wave = std::sin((d * k - q) * kTwoPi / p);
        if (u < 1) return b - 0.5 * c * std::pow(2.0, 10 * k) * wave;
        return b + c + 0.5 * c * std::pow(2.0, -10 * k) * wave;
    }
    case kEaseInBounce:
        // In-bounce is out-bounce run backwards in time. At t = 0, bounce(d, c, d) = c, so the
        // result is b.
        return b + c - bounce(d - t, c, d);
    case kEaseOutBounce:
        return b + bounce(t, c, d);
    case kEaseInOutBounce:
        // Each half runs a full bounce at double speed and covers half the change. The halves meet
        // at b + c / 2 when t = d / 2.
        if (t < d / 2) return b + 0.5 * (c - bounce(d - 2 * t, c, d));
        return b + 0.5 * bounce(2 * t - d, c, d) + 0.5 * c;
    default:
        // Also used for type 0 and for any type outside the enum.
        return b + t * (c / d);
    }
}

// Several tweens can end in one frame: each ended front tween is popped, and the next one is
// updated with the same now, so its delay counts from this frame. An empty queue reports that it
// has ended.
bool CTweenQueue::update(uint32_t now) {
    while (!m_tweens.empty()) {
        if (!m_tweens.front()->update(now)) return false;
        m_tweens.pop_front();
    }
    return true;
}

void CTweenQueue::stop() {
    // The list is moved out and the member cleared before any tween is stopped, so the queue
    // already reads empty. Each tween is destroyed right after its stop.
    auto tweens = std::move(m_tweens);
    m_tweens.clear();
    for (auto& t : tweens) {
        t->stop();
        t.reset();
    }
}

void CTweenQueue::finish() {
    // Every final value is set and every handler posted, in the order of the queue.
    auto tweens = std::move(m_tweens);
    m_tweens.clear();
    for (auto& t : tweens) {
        // Each finish sets the final value and posts the handler before the next tween is
        // finished, so handlers are queued in queue order.
        t->finish();
        t.reset();
    }
}

} // namespace corvane
