#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "display/corvane_layer.h"
#include "display/display_object.h"
#include "tween/tween.h"
#include "tween/tween_registry.h"

using namespace corvane;

namespace {

// Every tween posts its handlers to the process-wide registry, so each test starts and
// ends with an empty one.
class Tween : public ::testing::Test {
protected:
    void SetUp() override { reg().clear(); }
    void TearDown() override { reg().clear(); }
    CTweenRegistry& reg() { return *m_registry; }
    std::shared_ptr<CTweenRegistry> m_registry = std::make_shared<CTweenRegistry>();

    // A linear int tween that records every value it sets.
    std::unique_ptr<TTween<int>> make(double from, double to, int duration, int delay = 0,
                                      int ease = kEaseLinear) {
        // Posts its handlers to the registry even when a test drives it by hand.
        auto t = std::make_unique<TTween<int>>([this](int v) { values.push_back(v); }, from, to, duration,
                                               delay, ease);
        t->attach(&reg());
        return t;
    }
    int last() const { return values.empty() ? -12345 : values.back(); }
    // Runs the posted handlers the way the engine does: after the advance.
    size_t run_handlers() {
        auto handlers = reg().take_handlers();
        for (auto& h : handlers) h();
        return handlers.size();
    }

    std::vector<int> values;
};

// b = 100, c = 1000, d = 1000 at t = 0, 250, 500, 750, 1000, worked out from the curves
// with pi, 1.70158, 1.525, 0.3 and 0.45 rounded to single precision first.
struct EaseRow {
    int type;
    const char* name;
    double at[5];
};
const EaseRow kEaseTable[] = {
    {0, "linear", {100, 350, 600, 850, 1100}},
    {1, "easein_quad", {100, 162.5, 350, 662.5, 1100}},
    {2, "easeout_quad", {100, 537.5, 850, 1037.5, 1100}},
    {3, "easeinout_quad", {100, 225, 600, 975, 1100}},
    {4, "easein_cubic", {100, 115.625, 225, 521.875, 1100}},
    {5, "easeout_cubic", {100, 678.125, 975, 1084.375, 1100}},
    {6, "easeinout_cubic", {100, 162.5, 600, 1037.5, 1100}},
    {7, "easein_quart", {100, 103.90625, 162.5, 416.40625, 1100}},
    {8, "easeout_quart", {100, 783.59375, 1037.5, 1096.09375, 1100}},
    {9, "easeinout_quart", {100, 131.25, 600, 1068.75, 1100}},
    {10, "easein_quint", {100, 100.9765625, 131.25, 337.3046875, 1100}},
    {11, "easeout_quint", {100, 862.6953125, 1068.75, 1099.0234375, 1100}},
    {12, "easeinout_quint", {100, 115.625, 600, 1084.375, 1100}},
    {13, "easein_expo", {100, 105.5242717280199, 131.25, 276.77669529663689, 1100}},
    {14, "easeout_expo", {100, 923.22330470336317, 1068.75, 1094.4757282719802, 1100}},
    {15, "easeinout_expo", {100, 115.625, 600, 1084.375, 1100}},
    {16, "easein_circ", {100, 131.75416344814573, 233.97459621556141, 438.56217223385232, 1100}},
    {17, "easeout_circ", {100, 761.43782776614773, 966.02540378443859, 1068.2458365518542, 1100}},
    {18, "easeinout_circ", {100, 166.9872981077807, 600, 1033.0127018922194, 1100}},
    {19, "easein_sine", {100, 176.12047167061951, 392.89323426776286, 717.31659792295432, 1100.0000437113899}},
    {20, "easeout_sine", {100, 482.68344246110433, 807.10679664085751, 1023.8795450570049, 1099.9999999999991}},
    {21, "easeinout_sine", {100, 246.4466171338814, 600.00002185569497, 953.55341377473826, 1099.9999999999982}},
    {22, "easein_back", {100, 35.8634352684021, 12.302494049072266, 282.5903058052063, 1100}},
    {23, "easeout_back", {100, 917.4096941947937, 1187.6975059509277, 1164.1365647315979, 1100}},
    {24, "easeinout_back", {100, 0.3181542479694599, 600, 1199.6818457520305, 1100}},
    {25, "easein_elastic", {100, 94.475728271980159, 84.37499780792038, 188.38834479413708, 1100}},
    {26, "easeout_elastic", {100, 1011.6116685896885, 1115.6250045580277, 1105.5242717280198, 1100}},
    {27, "easeinout_elastic", {100, 111.96944017605196, 600.00000000000045, 1088.0305589459119, 1100}},
    {28, "easein_bounce", {100, 127.34375, 334.375, 627.34375, 1100}},
    {29, "easeout_bounce", {100, 572.65625, 865.625, 1072.65625, 1100}},
    {30, "easeinout_bounce", {100, 217.1875, 600, 982.8125, 1100}},
};

TEST(Easing, EveryCurveAtQuarterTimes) {
    // The tolerance is far below what double-precision pi or 1.70158 would change.
    for (const auto& row : kEaseTable) {
        for (int i = 0; i < 5; ++i) {
            const double want = row.at[i];
            EXPECT_NEAR(ease_value(row.type, 250.0 * i, 100, 1000, 1000), want, 1e-9 * std::fabs(want))
                << row.name << " at t=" << 250 * i;
        }
        if (row.type != 0) {
            EXPECT_EQ(ease_type_from_name(row.name), row.type);
        }
    }
    EXPECT_EQ(ease_type_from_name("linear"), kEaseLinear);
    EXPECT_EQ(ease_type_from_name(""), kEaseLinear);
    EXPECT_EQ(ease_type_from_name("EASEIN_QUAD"), kEaseLinear);
    EXPECT_EQ(ease_type_from_name("easein_quad "), kEaseLinear);
    // Unknown types are linear.
    EXPECT_DOUBLE_EQ(ease_value(31, 250, 100, 1000, 1000), 350);
    EXPECT_DOUBLE_EQ(ease_value(-1, 250, 100, 1000, 1000), 350);
}

TEST(Easing, OvershootAndPeriodOverrideTheDefaults) {
    EXPECT_DOUBLE_EQ(ease_value(kEaseInBack, 500, 0, 1000, 1000, 2.0), 1000 * 0.25 * (3 * 0.5 - 2));
    EXPECT_NE(ease_value(kEaseOutElastic, 250, 0, 1000, 1000, 0, 100),
              ease_value(kEaseOutElastic, 250, 0, 1000, 1000));
}

// From 0 to -1000 over 1000 ms, at 250, 500 and 750 ms: truncated toward zero, so a
// negative value is never floored (-35.9 gives -35) and the back curves cross zero.
const int kTruncated[31][3] = {
    {-250, -500, -750}, {-62, -250, -562},  {-437, -750, -937},  {-125, -500, -875}, {-15, -125, -421},
    {-578, -875, -984}, {-62, -500, -937},  {-3, -62, -316},     {-683, -937, -996}, {-31, -500, -968},
    {0, -31, -237},     {-762, -968, -999}, {-15, -500, -984},   {-5, -31, -176},    {-823, -968, -994},
    {-15, -500, -984},  {-31, -133, -338},  {-661, -866, -968},  {-66, -500, -933},  {-76, -292, -617},
    {-382, -707, -923}, {-146, -500, -853}, {64, 87, -182},      {-817, -1087, -1064}, {99, -500, -1099},
    {5, 15, -88},       {-911, -1015, -1005}, {-11, -500, -988}, {-27, -234, -527},  {-472, -765, -972},
    {-117, -500, -882},
};

TEST_F(Tween, SetterGetsTheCurveTruncatedTowardZero) {
    for (int type = 0; type < kEaseCount; ++type) {
        values.clear();
        auto t = make(0, -1000, 1000, 0, type);
        const uint32_t start = 5000;
        EXPECT_FALSE(t->update(start));
        for (int i = 0; i < 3; ++i) EXPECT_FALSE(t->update(start + 250 * (i + 1)));
        ASSERT_EQ(values.size(), 4u);
        EXPECT_EQ(values[0], 0) << type;
        for (int i = 0; i < 3; ++i) EXPECT_EQ(values[i + 1], kTruncated[type][i]) << type << " at " << 250 * (i + 1);
        // The end sets exactly the end value, whatever the curve gives there.
        EXPECT_TRUE(t->update(start + 1000));
        EXPECT_EQ(last(), -1000) << type;
    }
}

TEST_F(Tween, LinearHalfwayTruncationAndEnd) {
    auto t = make(0, 100, 1000);
    EXPECT_FALSE(t->update(1)); // a clock reading near 0 is a valid start
    EXPECT_EQ(last(), 0);
    t->update(501);
    EXPECT_EQ(last(), 50);
    t->update(1000);
    EXPECT_EQ(last(), 99); // 99.9
    EXPECT_TRUE(t->update(1001));
    EXPECT_EQ(last(), 100);
    EXPECT_TRUE(t->is_finished());
    values.clear();
    EXPECT_TRUE(t->update(2000)); // nothing more is set once finished
    EXPECT_TRUE(values.empty());

    auto small = make(0, -1, 1000);
    small->update(0);
    small->update(700);
    EXPECT_EQ(last(), 0); // -0.7
}

TEST_F(Tween, ValuesBeyondTheIntRangeAreClamped) {
    auto t = make(0, 1e12, 1000);
    t->update(0);
    t->update(500);
    EXPECT_EQ(last(), 2147483647);
    auto n = make(0, -1e12, 1000);
    n->update(0);
    n->update(500);
    EXPECT_EQ(last(), -2147483647 - 1);
}

TEST_F(Tween, DelayShowsFromThenStartsCounting) {
    auto t = make(10, 110, 100, 50);
    t->update(1000); // start = 1050, end = 1150
    EXPECT_EQ(last(), 10);
    t->update(1050);
    EXPECT_EQ(last(), 10);
    t->update(1100);
    EXPECT_EQ(last(), 60);
    EXPECT_TRUE(t->update(1150));
    EXPECT_EQ(last(), 110);
}

TEST_F(Tween, LoopPlaysAgainFromTheStart) {
    auto t = make(0, 100, 100);
    t->set_loop(2);
    const std::vector<std::pair<uint32_t, int>> steps = {
        {1000, 0}, {1050, 50}, {1100, 0}, {1130, 30}, {1250, 50}, {1290, 90},
    };
    for (auto [now, want] : steps) {
        EXPECT_FALSE(t->update(now)) << now;
        EXPECT_EQ(last(), want) << now;
    }
    EXPECT_TRUE(t->update(1300)); // the third play ends
    EXPECT_EQ(last(), 100);
    EXPECT_EQ(t->get_loop(), 0);
}

TEST_F(Tween, ALateFrameRestartsTheLoopAtNow) {
    auto t = make(0, 100, 100);
    t->set_loop(-1);
    t->update(1000);
    t->update(1350); // more than a play late: the next play starts now
    EXPECT_EQ(last(), 0);
    t->update(1375);
    EXPECT_EQ(last(), 25);
    for (uint32_t now = 1400; now < 5000; now += 33) EXPECT_FALSE(t->update(now));
    EXPECT_EQ(t->get_loop(), -1);
}

TEST_F(Tween, YoyoGoesThereAndBackAndEndsAtFrom) {
    auto t = make(0, 100, 100);
    t->set_yoyo(1);
    t->update(1000);
    t->update(1050);
    EXPECT_EQ(last(), 50);
    t->update(1100); // turns: from 100 to 0
    EXPECT_EQ(last(), 100);
    EXPECT_TRUE(t->is_reversed());
    t->update(1175);
    EXPECT_EQ(last(), 25);
    EXPECT_TRUE(t->update(1200));
    EXPECT_EQ(last(), 0);
}

TEST_F(Tween, FinishJumpsToWhereTheRemainingLegsEnd) {
    struct Case {
        int yoyo;
        uint32_t at; // finish after updating here (start 1000, 100 ms legs)
        int want;
    };
    const Case cases[] = {
        {0, 1050, 100},  // no yoyo: to
        {1, 1050, 0},    // first leg of yoyo 1: back at from
        {1, 1150, 0},    // second leg: its to is the old from
        {2, 1050, 100},  // three legs end at to
        {-1, 1050, 100}, // forever: the current leg's to
    };
    for (const auto& c : cases) {
        values.clear();
        auto t = make(0, 100, 100);
        t->set_yoyo(c.yoyo);
        t->update(1000);
        t->update(c.at - 1);
        t->update(c.at);
        t->finish();
        EXPECT_EQ(last(), c.want) << "yoyo " << c.yoyo << " at " << c.at;
        EXPECT_TRUE(t->update(c.at + 1));
    }
}

TEST_F(Tween, ZeroOrNegativeDurationGoesToItsEndValue) {
    struct Case {
        int duration, loop, yoyo, want;
    };
    const Case cases[] = {
        {0, 0, 0, 100}, {0, 3, 0, 100}, {0, -1, 0, 100}, {-50, 0, 0, 100}, {-50, -1, 0, 100},
        {0, 0, -1, 100}, {0, 0, 1, 0}, // an odd yoyo count ends where it began
    };
    for (const auto& c : cases) {
        values.clear();
        auto t = make(0, 100, c.duration);
        t->set_loop(c.loop);
        t->set_yoyo(c.yoyo);
        bool handler = false;
        t->set_handler([&] { handler = true; });
        // One frame at from, then the end value, never a curve (0/0) and never a
        // loop that goes on forever.
        EXPECT_FALSE(t->update(1000));
        EXPECT_EQ(last(), 0);
        EXPECT_TRUE(t->update(1016)) << c.duration << " " << c.loop << " " << c.yoyo;
        EXPECT_EQ(last(), c.want) << c.duration << " " << c.loop << " " << c.yoyo;
        EXPECT_EQ(values.size(), 2u);
        run_handlers();
        EXPECT_TRUE(handler);
    }
    // With a delay, from is shown for the delay.
    values.clear();
    auto d = make(0, 100, 0, 40);
    EXPECT_FALSE(d->update(1000));
    EXPECT_FALSE(d->update(1040));
    EXPECT_TRUE(d->update(1041));
    EXPECT_EQ(values, (std::vector<int>{0, 0, 100}));
}

TEST_F(Tween, TheClockMayWrap) {
    auto t = make(0, 100, 100);
    t->update(0xFFFFFFC0u); // end lies past the wrap
    t->update(0xFFFFFFF0u);
    EXPECT_EQ(last(), 48);
    t->update(0x20u);
    EXPECT_EQ(last(), 96);
    EXPECT_TRUE(t->update(0x24u));
    EXPECT_EQ(last(), 100);
}

TEST_F(Tween, HandlersArePostedNeverRunInsideUpdate) {
    int ran = 0;
    auto t = make(0, 100, 100);
    t->set_handler([&] { ++ran; });
    t->update(0);
    EXPECT_TRUE(t->update(100));
    EXPECT_EQ(ran, 0);
    EXPECT_TRUE(reg().has_handlers());
    EXPECT_EQ(run_handlers(), 1u);
    EXPECT_EQ(ran, 1);
    t->finish(); // already ended: no second call
    EXPECT_EQ(run_handlers(), 0u);

    // finish posts the handler too; stop posts only the stop handler.
    auto f = make(0, 100, 100);
    f->set_handler([&] { ran += 10; });
    f->finish();
    f->finish();
    EXPECT_EQ(last(), 100);
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(run_handlers(), 1u);
    EXPECT_EQ(ran, 11);

    values.clear();
    auto s = make(0, 100, 100);
    int stopped = 0;
    s->set_handler([&] { ran += 100; });
    s->set_stop_handler([&] { ++stopped; });
    s->update(0);
    s->stop();
    s->finish();
    EXPECT_TRUE(s->update(50));
    EXPECT_EQ(values, (std::vector<int>{0})); // the property is left alone
    run_handlers();
    EXPECT_EQ(ran, 11);
    EXPECT_EQ(stopped, 1);
}

TEST_F(Tween, RegistryAdvancesAndForgetsEndedTweens) {
    int ran = 0;
    auto a = make(0, 100, 100);
    a->set_handler([&] { ++ran; });
    const TweenHandle ha = reg().register_tween(std::move(a));
    const TweenHandle hb = reg().register_tween(make(0, 10, 1000));
    EXPECT_GT(ha, 0u);
    EXPECT_GT(hb, ha);
    EXPECT_EQ(reg().register_tween(nullptr), 0u);

    reg().advance(1000);
    reg().advance(1100); // a ends here
    EXPECT_EQ(ran, 0);
    EXPECT_FALSE(reg().is_alive(ha));
    EXPECT_TRUE(reg().is_alive(hb));
    EXPECT_EQ(reg().get_tween(ha), nullptr);
    EXPECT_EQ(run_handlers(), 1u);
    EXPECT_EQ(ran, 1);

    // Stopped and finished tweens stay until the next advance removes them.
    reg().stop_tween(hb);
    EXPECT_TRUE(reg().is_alive(hb));
    reg().advance(1200);
    EXPECT_FALSE(reg().is_alive(hb));
    EXPECT_EQ(reg().size(), 0u);
    // Handles are never reused; unknown handles are harmless.
    EXPECT_GT(reg().register_tween(make(0, 1, 10)), hb);
    reg().stop_tween(ha);
    reg().finish_tween(12345);
    EXPECT_FALSE(reg().is_alive(0));
}

TEST_F(Tween, TweensAddedDuringAnAdvanceWaitForTheNextOne) {
    std::vector<int> inner;
    TweenHandle hi = 0;
    // A setter that registers a tween while the registry walks its map.
    auto outer = std::make_unique<TTween<int>>(
        [&](int) {
            if (hi) return;
            hi = reg().register_tween(
                std::make_unique<TTween<int>>([&](int v) { inner.push_back(v); }, 5, 6, 100));
        },
        0, 1, 1000);
    reg().register_tween(std::move(outer));
    reg().advance(100);
    ASSERT_NE(hi, 0u);
    EXPECT_TRUE(reg().is_alive(hi));
    EXPECT_NE(reg().get_tween(hi), nullptr);
    EXPECT_TRUE(inner.empty());
    reg().advance(116);
    EXPECT_EQ(inner, (std::vector<int>{5}));

    // The usual case: an end handler, run after the advance, starts the next tween.
    values.clear();
    auto first = make(0, 100, 50);
    first->set_handler([&] { reg().register_tween(make(200, 300, 50)); });
    reg().register_tween(std::move(first));
    reg().advance(200);
    reg().advance(250);
    EXPECT_EQ(last(), 100);
    run_handlers();
    reg().advance(250); // the next frame: the new tween starts here
    EXPECT_EQ(last(), 200);
    reg().advance(275);
    EXPECT_EQ(last(), 250);
}

TEST_F(Tween, QueuePlaysOneAfterAnother) {
    std::vector<std::pair<char, int>> log;
    int ended = 0;
    auto queue = std::make_unique<CTweenQueue>();
    queue->attach(&reg()); // driven by hand, posting to the registry
    auto a = std::make_unique<TTween<int>>([&](int v) { log.push_back({'a', v}); }, 0, 100, 100);
    auto b = std::make_unique<TTween<int>>([&](int v) { log.push_back({'b', v}); }, 0, 10, 100, 20);
    a->set_handler([&] { ++ended; });
    b->set_handler([&] { ended += 10; });
    queue->add(std::move(a));
    queue->add(std::move(b));
    queue->add(nullptr);
    EXPECT_EQ(queue->size(), 2u);

    EXPECT_FALSE(queue->update(1000));
    EXPECT_FALSE(queue->update(1050));
    // a ends; b is updated in the same frame, so its delay counts from here.
    EXPECT_FALSE(queue->update(1110));
    EXPECT_EQ(queue->size(), 1u);
    EXPECT_FALSE(queue->update(1130));
    EXPECT_FALSE(queue->update(1180));
    EXPECT_TRUE(queue->update(1230));
    EXPECT_TRUE(queue->empty());
    const std::vector<std::pair<char, int>> want = {{'a', 0}, {'a', 50}, {'a', 100}, {'b', 0},
                                                    {'b', 0}, {'b', 5},  {'b', 10}};
    EXPECT_EQ(log, want);
    EXPECT_EQ(ended, 0);
    run_handlers();
    EXPECT_EQ(ended, 11);
    EXPECT_TRUE(CTweenQueue().update(0)); // empty: ended
}

TEST_F(Tween, QueueFinishSetsEveryFinalValueAndStopSetsNone) {
    std::vector<int> order;
    auto build = [&](std::vector<int>& set) {
        auto q = std::make_unique<CTweenQueue>();
        for (int i = 1; i <= 3; ++i) {
            auto t = std::make_unique<TTween<int>>([&set](int v) { set.push_back(v); }, 0, i * 10, 100);
            t->set_handler([&order, i] { order.push_back(i); });
            t->set_stop_handler([&order, i] { order.push_back(-i); });
            q->add(std::move(t));
        }
        return q;
    };
    std::vector<int> finished_values;
    auto q = build(finished_values);
    const TweenHandle h = reg().register_tween(std::move(q));
    reg().advance(0);
    reg().finish_tween(h);
    EXPECT_EQ(finished_values, (std::vector<int>{0, 10, 20, 30}));
    EXPECT_TRUE(order.empty()); // posted, not run
    run_handlers();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    reg().advance(16);
    EXPECT_FALSE(reg().is_alive(h));

    order.clear();
    std::vector<int> stopped_values;
    auto s = build(stopped_values);
    s->attach(&reg()); // driven by hand, posting to the registry
    s->update(0);
    s->stop();
    EXPECT_TRUE(s->empty());
    EXPECT_EQ(stopped_values, (std::vector<int>{0}));
    run_handlers();
    EXPECT_EQ(order, (std::vector<int>{-1, -2, -3}));
}

TEST_F(Tween, LayerNodeHoldsHandles) {
    auto object = std::make_shared<CDisplayObject>();
    std::weak_ptr<IDisplayObject> weak = object;
    auto tween = [&](int to, bool* ended) {
        auto t = std::make_unique<TTween<int>>(
            [weak](int v) {
                if (auto o = weak.lock()) o->set_left(v);
            },
            0, to, 1000);
        t->set_handler([ended] { *ended = true; });
        return reg().start(std::move(t));
    };
    bool ended1 = false, ended2 = false;
    {
        auto node = std::make_shared<CCorvaneLayer>(nullptr, nullptr, object);
        node->add_tween(tween(40, &ended1));
        EXPECT_TRUE(node->is_animating());
        reg().advance(0);
        reg().advance(500);
        EXPECT_EQ(object->get_left(), 20);
        // Finishing (as the tween-deleting tag does) sets the end value; the handler
        // waits for the engine.
        node->finish_tweens();
        EXPECT_EQ(object->get_left(), 40);
        EXPECT_FALSE(ended1);
        run_handlers();
        EXPECT_TRUE(ended1);

        node->add_tween(tween(90, &ended2));
        reg().advance(600);
        reg().advance(700);
        EXPECT_EQ(object->get_left(), 9);
    }
    // Deleting the node stopped the tween: no end value, no handler.
    reg().advance(1700);
    EXPECT_EQ(object->get_left(), 9);
    EXPECT_EQ(reg().size(), 0u);
    run_handlers();
    EXPECT_FALSE(ended2);
}

} // namespace
