// Evaluations per second of the expressions scripts put in "$" parameters, against a
// store of a realistic size (names are looked up in an ordered map).
#include <benchmark/benchmark.h>

#include <string>

#include "vars/corvane_variables.h"

using namespace corvane;

namespace {

const char* const kExpressions[] = {
    "x*2+y-3",                      // arithmetic with variables
    "(hp+bonus)*rate/100",          // arithmetic, parentheses
    "'bg_'+scene+'.png'",           // concatenation of literal and variables
    "name+'さん'",                  // concatenation with a UTF-8 literal
    "x>=10&&y!=3",                  // comparisons and logic
    "flag.seen==1||route=='true'",  // text comparison
    "chara.(i).face",               // computed name
    "42",                           // a constant
};
constexpr int kCount = sizeof kExpressions / sizeof kExpressions[0];

void fill(CCorvaneVariables& v) {
    v.add_quote_character('\'');
    v.set_code_page(CodePage::Utf8);
    for (int k = 0; k < 1000; ++k) v.set_int("filler." + std::to_string(k) + ".value", k);
    v.set_int("x", 17);
    v.set_int("y", 4);
    v.set_int("hp", 120);
    v.set_int("bonus", 30);
    v.set_int("rate", 75);
    v.set_string("scene", "school_day");
    v.set_string("name", "ミナ");
    v.set_int("flag.seen", 0);
    v.set_string("route", "true");
    v.set_int("i", 2);
    v.set_string("chara.2.face", "smile");
}

void BM_EvaluateToString(benchmark::State& state) {
    CCorvaneVariables v;
    fill(v);
    const char* expr = kExpressions[state.range(0)];
    state.SetLabel(expr);
    std::string out;
    for (auto _ : state) {
        benchmark::DoNotOptimize(v.evaluate_to_string(expr, out));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EvaluateToString)->DenseRange(0, kCount - 1);

// The dispatcher's path: a parameter value with its "$", expanded in place.
void BM_ExpandParameter(benchmark::State& state) {
    CCorvaneVariables v;
    fill(v);
    const std::string value = "$x*2+y-3";
    std::string param;
    for (auto _ : state) {
        param = value;
        v.expand_parameter(param);
        benchmark::DoNotOptimize(param.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ExpandParameter);

// Inside a call: every read checks the innermost local scope first.
void BM_EvaluateInScope(benchmark::State& state) {
    CCorvaneVariables v;
    fill(v);
    v.push_local_scope();
    v.top_local_scope()->set_string("arg", "5");
    std::string out;
    for (auto _ : state) {
        benchmark::DoNotOptimize(v.evaluate_to_string("arg*x+y", out));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EvaluateInScope);

} // namespace
