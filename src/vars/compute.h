#pragma once
// The expression evaluator behind "$" parameters. It reads the expression text in one
// left-to-right scan that builds a token list, then reduces the list by six precedence
// levels. Arithmetic is on 32-bit signed integers and wraps around; "+" concatenates
// when either side is not a number. A malformed expression has no value (the string form
// is ""); it never logs and never traps.
//
// Names read by an expression are looked up with find() (so local scopes come first) and
// are created as the number 0 when missing. Literals and intermediate results live in a
// pool owned by this object that is recycled after every outermost evaluation, so a
// steady stream of evaluations allocates nothing.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/charset.h"
#include "vars/variables.h"

namespace corvane {

class CCompute : public CVariables {
public:
    // Nesting of parentheses (also of computed names) beyond this fails the evaluation,
    // so hostile script text cannot exhaust the stack.
    static constexpr unsigned kMaxDepth = 256;

    CCompute();
    ~CCompute() override;

    // Quote characters of string literals. None by default; the engine adds "'".
    void add_quote_character(char c);
    void set_quote_characters(std::string_view bytes);
    // The set, as its distinct bytes in ascending (unsigned) order.
    std::string quote_characters() const;
    bool is_quote_character(char c) const { return m_class[uint8_t(c)] & kQuote; }

    // Text encoding of the scripts; decides which bytes of a string literal are trail
    // bytes of a multi-byte character.
    CodePage code_page() const { return m_code_page; }
    void set_code_page(CodePage cp) { m_code_page = cp; }

    // Evaluates the expression text (which ends at its first NUL byte, if any). Returns
    // true on failure, leaving out untouched; otherwise out is a copy of the result.
    [[nodiscard]] bool evaluate(std::string_view text, CVariant& out);
    // The string form of the result, or "" on failure (true is then returned).
    [[nodiscard]] bool evaluate_to_string(std::string_view text, std::string& out);
    std::string evaluate_to_string(std::string_view text) {
        std::string out;
        (void)evaluate_to_string(text, out);  // failure leaves "", the answer then
        return out;
    }

    // Parameter expansion: a value beginning with n "$" bytes loses them and is
    // evaluated n times in a row, each time as the text of the previous result; any
    // other value is copied unchanged. value must not refer into out.
    static bool is_expression(std::string_view value) { return !value.empty() && value[0] == '$'; }
    void expand_parameter(std::string_view value, std::string& out);
    // In place; a value that is no expression stays as it is.
    void expand_parameter(std::string& value);

private:
    enum : uint8_t {
        kSpace = 1,     // ends a name, skipped between tokens
        kDigit = 2,     // starts a number literal
        kQuote = 4,     // opens or closes a string literal
        kOperator = 8,  // may start an operator (recognition needs the next byte too)
        kOpen = 16,
        kClose = 32,
    };

    struct Token {
        const CVariant* value;  // operand; nullptr for an operator
        CVariant* temp;         // the pooled value when the operand is a temporary
        uint32_t op;            // operator code, 0 for an operand
    };

    // Evaluates from p up to and including a closing ")" (or to end). True on failure.
    [[nodiscard]] bool eval(const char*& p, const char* end, unsigned depth, Token& result);
    [[nodiscard]] bool scan(const char*& p, const char* end, unsigned depth, size_t base, uint32_t& ops);
    [[nodiscard]] bool reduce(size_t base, uint32_t ops, Token& result);
    [[nodiscard]] bool apply(uint32_t op, Token& left, const Token& right);
    [[nodiscard]] bool add_name(std::string_view name, size_t base);
    size_t char_bytes(uint8_t lead) const;

    CVariant* new_temp();
    void release_temps();

    std::array<uint8_t, 256> m_class;
    CodePage m_code_page = CodePage::ShiftJis;

    // Working storage, reused across evaluations. Each nesting level owns the tail of
    // m_tokens from its base; computed names are built at the tail of m_name.
    std::vector<Token> m_tokens;
    std::string m_name;
    std::string m_scratch;
    std::string m_result;
    std::vector<std::unique_ptr<CVariant[]>> m_pool;
    size_t m_pool_used = 0;
};

} // namespace corvane
