// The expression evaluator: one expression per run, in each encoding, against a store
// holding a few variables, through both direct evaluation and "$" expansion.
#include "fuzz_common.h"

#include "vars/compute.h"
#include "vars/variant.h"

#include <climits>

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static CCompute* compute = [] {
        auto* c = new CCompute;
        c->add_quote_character('\'');
        return c;
    }();
    compute->set_code_page(static_cast<CodePage>(data[0] % 3));
    // A fresh store each run, so that no run depends on an earlier one.
    compute->erase("");
    compute->set_int("n", 7);
    compute->set_int("min", INT32_MIN);
    compute->set_string("s", "abc");
    compute->set_string("e", "");
    compute->set_string("a.1", "x");
    const std::string_view text = fuzz::as_text(data + 1, size - 1);
    CVariant out;
    (void)compute->evaluate(text, out);  // a failed evaluation is a result like any other
    std::string expanded;
    compute->expand_parameter(std::string("$") + std::string(text), expanded);
    compute->expand_parameter(std::string("$$") + std::string(text), expanded);
    return 0;
}
