/*
 * Evaluates expression text into a CVariant for CCompute. evaluate and evaluate_to_string call
 * eval, which has scan turn one parenthesis level into operand and operator tokens at the tail of
 * the shared m_tokens, then has reduce fold them level by level, with apply computing each
 * operator. Parentheses and computed name parts recurse through eval one depth deeper. Literals
 * and intermediate values are pool temporaries from new_temp. release_temps recycles them only
 * after the outermost call has copied its result out, so every Token pointer stays valid for the
 * whole evaluation.
 */
#include "vars/compute.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace corvane {

namespace {

// Operator codes; each is one bit so a level is a mask.
constexpr uint32_t kMul = 0x4;
constexpr uint32_t kDiv = 0x8;
constexpr uint32_t kMod = 0x10;
constexpr uint32_t kAdd = 0x20;
constexpr uint32_t kSub = 0x40;
constexpr uint32_t kLt = 0x200;
constexpr uint32_t kGt = 0x400;
constexpr uint32_t kLe = 0x800;
constexpr uint32_t kGe = 0x1000;
constexpr uint32_t kEq = 0x2000;
constexpr uint32_t kNe = 0x4000;
constexpr uint32_t kAnd = 0x40000;
constexpr uint32_t kOr = 0x80000;

// Precedence levels, tightest first.
constexpr uint32_t kPasses[6] = {
    kMul | kDiv | kMod, kAdd | kSub, kLt | kGt | kLe | kGe, kEq | kNe, kAnd, kOr,
};
// Index 1 of kPasses; reduce copies an operator of this level through when it is the first token,
// instead of applying it.
constexpr int kSignPass = 1;  // the +/- level, which leaves a leading operator alone

// Looks at the byte at p and the one after it. Pairs decide first, so a single-byte
// operator followed by "=", "&" or "|" is no operator at all and stays part of a name.
inline uint32_t recognise(const char* p, const char* end, int& len) {
    const char c = *p;
    const char next = p + 1 < end ? p[1] : '\0';
    // len is set to 2 before the pair tests, so every return among them, a return of 0 included,
    // reports two bytes; callers use len only when an operator was recognised.
    len = 2;
    if (next == '&') return c == '&' ? kAnd : 0;
    if (next == '=') {
        switch (c) {
        case '!': return kNe;
        case '<': return kLe;
        case '=': return kEq;
        case '>': return kGe;
        default: return 0;
        }
    }
    if (next == '|') return c == '|' ? kOr : 0;
    len = 1;
    switch (c) {
    case '%': return kMod;
    case '*': return kMul;
    case '+': return kAdd;
    case '-': return kSub;
    case '/': return kDiv;
    case '<': return kLt;
    case '>': return kGt;
    default: return 0;
    }
}

// Returns the digit's value or -1; once decimal digits are ruled out, or-ing 0x20 folds 'A'-'F'
// onto 'a'-'f'.
inline int hex_digit(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c |= 0x20;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// C++20 integer conversion is modular: results wrap to 32 bits instead of overflowing.
inline int32_t wrap(int64_t v) { return static_cast<int32_t>(v); }

// A chunk holds 32 temporaries; release_temps keeps at most 8 chunks (256 temporaries) and frees
// any text, token or name buffer whose capacity grew past 4096.
constexpr size_t kPoolChunk = 32;
constexpr size_t kPoolKeepChunks = 8;
constexpr size_t kKeepCapacity = 4096;

} // namespace

// Builds the byte class table scan relies on. '!', '=', '&' and '|' are marked as operator starts
// even though recognise accepts some of them only in pairs, and no byte is a quote until one is
// added.
CCompute::CCompute() {
    m_class.fill(0);
    for (char c : {' ', '\t', '\r', '\n'}) m_class[uint8_t(c)] |= kSpace;
    for (int c = '0'; c <= '9'; ++c) m_class[c] |= kDigit;
    for (char c : {'%', '*', '+', '-', '/', '<', '>', '!', '=', '&', '|'}) m_class[uint8_t(c)] |= kOperator;
    m_class[uint8_t('(')] |= kOpen;
    m_class[uint8_t(')')] |= kClose;
}

CCompute::~CCompute() = default;

void CCompute::add_quote_character(char c) { m_class[uint8_t(c)] |= kQuote; }

void CCompute::set_quote_characters(std::string_view bytes) {
    // Clears only the quote bit, so every other class of a byte that was a quote stays.
    for (auto& cls : m_class) cls &= uint8_t(~kQuote);
    for (char c : bytes) add_quote_character(c);
}

std::string CCompute::quote_characters() const {
    std::string out;
    for (int c = 0; c < 256; ++c)
        if (m_class[c] & kQuote) out.push_back(static_cast<char>(c));
    return out;
}

// Number of bytes in the character that begins with this lead byte under the current code page;
// scan uses it only inside string literals.
size_t CCompute::char_bytes(uint8_t lead) const {
    switch (m_code_page) {
    case CodePage::ShiftJis:
        return (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC) ? 2 : 1;
    case CodePage::EucJp:
        return (lead >= 0xA1 && lead <= 0xF4) || lead == 0x8E ? 2 : 1;
    case CodePage::Utf8:
        // as many bytes as leading one bits (a stray continuation byte stands alone)
        return lead >= 0x80 ? size_t(std::countl_one(lead)) : 1;
    }
    return 1;
}

// Hands out the next pool slot, adding a chunk of 32 when all are in use. Chunks are separate
// arrays that are never moved, so earlier pointers stay valid. A slot comes back holding whatever
// it last held, so callers set its value or text.
CVariant* CCompute::new_temp() {
    if (m_pool_used == m_pool.size() * kPoolChunk)
        m_pool.push_back(std::make_unique<CVariant[]>(kPoolChunk));
    CVariant* v = &m_pool[m_pool_used / kPoolChunk][m_pool_used % kPoolChunk];
    ++m_pool_used;
    return v;
}

void CCompute::release_temps() {
    // The pool and buffers are kept for the next evaluation; only what an unusually
    // large expression left behind is given back.
    if (m_pool.size() > kPoolKeepChunks) {
        m_pool.resize(kPoolKeepChunks);
        // After chunks are dropped, m_pool_used is capped so the loop below stays inside the
        // chunks that are kept.
        m_pool_used = std::min(m_pool_used, kPoolKeepChunks * kPoolChunk);
    }
    for (size_t i = 0; i < m_pool_used; ++i) {
        std::string& text = m_pool[i / kPoolChunk][i % kPoolChunk].m_text;
        // Only the slots used this time are checked; swapping with an empty string frees a text
        // capacity above 4096.
        if (text.capacity() > kKeepCapacity) std::string().swap(text);
    }
    m_pool_used = 0;
    if (m_tokens.capacity() > kKeepCapacity) std::vector<Token>().swap(m_tokens);
    if (m_name.capacity() > kKeepCapacity) std::string().swap(m_name);
}

bool CCompute::evaluate(std::string_view text, CVariant& out) {
    if (size_t z = text.find('\0'); z != std::string_view::npos) text = text.substr(0, z);
    const char* p = text.data();
    Token result;
    // Depth 0: a ")" at this level ends the evaluation, so "1+2)x" yields 3 and the rest is never
    // read.
    bool failed = eval(p, text.data() + text.size(), 0, result);
    // The result is copied before release_temps, which may reuse or free the pool slot it points
    // to.
    if (!failed) out = *result.value;
    release_temps();
    return failed;
}

bool CCompute::evaluate_to_string(std::string_view text, std::string& out) {
    if (size_t z = text.find('\0'); z != std::string_view::npos) text = text.substr(0, z);
    const char* p = text.data();
    Token result;
    bool failed = eval(p, text.data() + text.size(), 0, result);
    out.clear();
    if (!failed) {
        // A string result is appended as its text, anything else as the decimal of to_int, so
        // "1<2" gives "1".
        if (result.value->is_string())
            out.append(result.value->to_string());
        else
            CVariant::append_decimal(out, result.value->to_int());
    }
    release_temps();
    return failed;
}

void CCompute::expand_parameter(std::string_view value, std::string& out) {
    size_t n = 0;
    while (n < value.size() && value[n] == '$') ++n;
    if (n == 0) {
        out.assign(value);
        return;
    }
    // A failed evaluation gives the empty text, which is the expansion then.
    (void)evaluate_to_string(value.substr(n), out);
    // Each further "$" evaluates the previous result as expression text: if x holds the text "y"
    // and y holds 5, "$$x" gives "y" and then "5". The result moves into m_scratch so out can
    // receive the next value while its input is read.
    for (size_t i = 1; i < n; ++i) {
        m_scratch.swap(out);
        (void)evaluate_to_string(m_scratch, out);
    }
}

void CCompute::expand_parameter(std::string& value) {
    if (!is_expression(value)) return;
    // m_result is the output because value must not refer into out; the swap leaves the expansion
    // in value and keeps the old buffer for reuse.
    expand_parameter(value, m_result);
    value.swap(m_result);
}

// Each call owns the tokens from base onward. They are dropped on return, failure or not, after
// result has been copied, so the caller's tokens are untouched.
bool CCompute::eval(const char*& p, const char* end, unsigned depth, Token& result) {
    // depth counts open parentheses, those of computed names included; depth 256 is still allowed.
    if (depth > kMaxDepth) return true;
    const size_t base = m_tokens.size();
    uint32_t ops = 0;
    // reduce runs only when scan succeeded.
    bool failed = scan(p, end, depth, base, ops) || reduce(base, ops, result);
    m_tokens.resize(base);
    return failed;
}

bool CCompute::add_name(std::string_view name, size_t base) {
    // An operand right after another operand, as in "1 x", fails.
    if (m_tokens.size() != base && m_tokens.back().op == 0) return true;
    const CVariant* v = find(name);
    if (!v) {
        // Reading an unknown name creates it, through the store's own set_int so a
        // "g." name marks the global data as changed.
        set_int(name, 0);
        v = find(name);
        if (!v) return true;
    }
    // The token has no temp, so apply never writes into the variable; a "+" with it on the left
    // copies it into a new temporary first.
    m_tokens.push_back({v, nullptr, 0});
    return false;
}

bool CCompute::scan(const char*& p, const char* end, unsigned depth, size_t base, uint32_t& ops) {
    // An operand may start a level or follow an operator; a second operand in a row fails the
    // evaluation.
    auto operand_allowed = [&] { return m_tokens.size() == base || m_tokens.back().op != 0; };

    while (p < end) {
        const uint8_t c = uint8_t(*p);
        const uint8_t cls = m_class[c];

        if (cls & kSpace) {
            ++p;
            continue;
        }

        if (cls & kDigit) {
            if (!operand_allowed()) return true;
            // The digits carry no sign; a value past 2^31 - 1 saturates there.
            const char* start = p++;
            uint64_t v = 0;
            // Only a leading 0 followed by x or X starts a hex literal. "0x" with no digits after
            // it reads as 0, and a letter after the digits, as in "0x1g", starts a name right
            // after an operand and so fails.
            if (*start == '0' && p < end && (*p == 'x' || *p == 'X')) {
                ++p;
                for (int d; p < end && (d = hex_digit(uint8_t(*p))) >= 0; ++p)
                    if (v <= 0x7FFFFFFF) v = v * 16 + unsigned(d);
            } else {
                v = unsigned(*start - '0');
                for (; p < end && *p >= '0' && *p <= '9'; ++p)
                    if (v <= 0x7FFFFFFF) v = v * 10 + unsigned(*p - '0');
            }
            // Growth stops once v passes 2^31 - 1, so v stays far below 2^64 before the clamp:
            // "2147483648" reads as 2147483647 and "-2147483648" as -2147483647.
            int32_t value = v > 0x7FFFFFFF ? INT32_MAX : int32_t(v);
            // An operator at the front or after another operator is a sign.
            const size_t n = m_tokens.size() - base;
            // n == 1 means an operator alone at the front; otherwise the last two tokens are both
            // operators. For "3*-2" the tokens 3, *, - become 3, *, -2; a sign that is neither +
            // nor -, as in "3*<2", fails.
            if (n == 1 || (n > 1 && m_tokens[m_tokens.size() - 2].op != 0)) {
                const uint32_t sign = m_tokens.back().op;
                if (sign == kSub)
                    value = -value;
                else if (sign != kAdd)
                    return true;
                m_tokens.pop_back();
            }
            CVariant* t = new_temp();
            t->set_int(value);
            // temp marks the token as a pool value that apply may overwrite.
            m_tokens.push_back({t, t, 0});
            continue;
        }

        if (cls & kQuote) {
            ++p;
            CVariant* t = new_temp();
            std::string& text = t->m_text;
            text.clear();
            const char* run = p;
            bool closed = false;
            // Any quote character closes the literal, not only the one that opened it.
            while (p < end) {
                const uint8_t b = uint8_t(*p);
                if (m_class[b] & kQuote) {
                    text.append(run, p);
                    ++p;
                    closed = true;
                    break;
                }
                if (b == '\\') {
                    // Drop the backslash; the next byte opens the next run untested.
                    text.append(run, p);
                    run = ++p;
                    if (p < end) ++p;
                    continue;
                }
                if (b >= 0x80) {
                    // Trail bytes are never a quote or a backslash.
                    size_t len = char_bytes(b);
                    // min keeps p from passing end when the text stops inside a multi-byte
                    // character.
                    p += std::min(len, size_t(end - p));
                    continue;
                }
                ++p;
            }
            if (!closed) {
                // An unterminated literal is dropped and the text is used up.
                --m_pool_used;
                p = end;
                continue;
            }
            if (!operand_allowed()) return true;
            // The text was written straight into m_text, so the string kind and the cache flag are
            // set here by hand.
            t->m_is_string = true;
            t->m_cache_valid = false;
            m_tokens.push_back({t, t, 0});
            continue;
        }

        if (cls & kOperator) {
            int len;
            // An operator-class byte that recognise rejects, such as a lone "!" or "=", falls
            // through and begins a name.
            if (uint32_t op = recognise(p, end, len)) {
                m_tokens.push_back({nullptr, nullptr, op});
                // ops gathers every operator met at this level, so reduce can skip the levels that
                // have none.
                ops |= op;
                p += len;
                continue;
            }
        }

        if (cls & kOpen) {
            if (!operand_allowed()) return true;
            ++p;
            Token sub;
            // The sub-expression consumes its closing ")"; its result token, temp included,
            // becomes one operand here.
            if (eval(p, end, depth + 1, sub)) return true;
            m_tokens.push_back(sub);
            continue;
        }

        if (cls & kClose) {
            ++p;
            return false;
        }

        // A name. Plain names are looked up straight from the text; a computed part
        // "(...)" makes the name be assembled at the tail of m_name.
        const char* start = p;
        // Each computed name builds from its own name_base at the tail of m_name, so an inner name
        // built during the eval below is cut off again before this one continues.
        const size_t name_base = m_name.size();
        bool computed = false;
        bool closes = false;
        while (p < end) {
            const uint8_t b = uint8_t(*p);
            const uint8_t bcls = m_class[b];
            if (bcls & kSpace) break;
            if (bcls & kQuote) {
                // A quote byte inside a name fails the evaluation.
                m_name.resize(name_base);
                return true;
            }
            if (bcls & kOpen) {
                m_name.append(start, p);
                ++p;
                Token sub;
                if (eval(p, end, depth + 1, sub)) {
                    m_name.resize(name_base);
                    return true;
                }
                // For "a(1+1)b" the plain part "a" is copied, the text of the sub-expression's
                // result is added, and scanning resumes at "b"; the assembled text is the name
                // looked up.
                m_name.append(sub.value->to_string());
                start = p;
                computed = true;
                continue;
            }
            if (bcls & kClose) {
                closes = true;
                break;
            }
            int len;
            // Only a byte that recognise accepts ends the name, so "a!b" and "a=b" are whole names
            // while "a==b" is a comparison.
            if ((bcls & kOperator) && recognise(p, end, len)) break;
            ++p;
        }
        std::string_view name(start, size_t(p - start));
        if (computed) {
            m_name.append(start, p);
            name = std::string_view(m_name).substr(name_base);
        }
        const bool failed = add_name(name, base);
        m_name.resize(name_base);
        if (failed) return true;
        // A name that runs into ")" ends its level, just as the close branch above does.
        if (closes) {
            ++p;
            return false;
        }
    }
    return false;
}

bool CCompute::reduce(size_t base, uint32_t ops, Token& result) {
    Token* t = m_tokens.data() + base;
    size_t n = m_tokens.size() - base;
    // An empty level, as in "()" or empty text, fails.
    if (n == 0) return true;
    for (int pass = 0; pass < 6; ++pass) {
        const uint32_t mask = kPasses[pass];
        if (!(ops & mask)) continue;
        size_t w = 0;
        // Each pass folds the current level left to right while w compacts the survivors in place:
        // for 8 - 3 - 2 the first "-" leaves 5 at t[0], the second reads that 5 as its left
        // operand, and 3 remains.
        for (size_t r = 0; r < n;) {
            if ((t[r].op & mask) && !(pass == kSignPass && r == 0)) {
                // An operator needs a folded operand right before it and an operand right after
                // it, so a trailing operator, as in "1+", fails.
                if (w == 0 || t[w - 1].op != 0 || r + 1 >= n || t[r + 1].op != 0) return true;
                if (apply(t[r].op, t[w - 1], t[r + 1])) return true;
                r += 2;
            } else {
                t[w++] = t[r++];
            }
        }
        n = w;
    }
    // The survivor must be an operand; result keeps its temp so an enclosing level can go on
    // appending to it in place.
    if (t[0].op != 0) return true;
    result = t[0];
    return false;
}

bool CCompute::apply(uint32_t op, Token& left, const Token& right) {
    const CVariant& a = *left.value;
    const CVariant& b = *right.value;

    // Concatenation when either side is not a number: "'a'+1+2" gives "a12", while "1+2+'a'" adds
    // first and then appends "a" to the text of 3.
    if (op == kAdd && !(a.is_number() && b.is_number())) {
        CVariant* d = left.temp;
        if (d) {
            // Append to the left temporary in place.
            if (!d->m_is_string) d->to_string();
        } else {
            // A variable on the left is copied into a new temporary, so the stored value never
            // changes.
            d = new_temp();
            d->m_text.assign(a.to_string());
        }
        d->m_text.append(b.to_string());
        d->m_is_string = true;
        d->m_cache_valid = false;
        left.value = d;
        left.temp = d;
        return false;
    }

    int32_t r = 0;
    switch (op) {
    case kMul: r = wrap(int64_t(a.to_int()) * b.to_int()); break;
    case kDiv:
    case kMod: {
        // Computed in 64 bits, so INT_MIN / -1 wraps to INT_MIN and INT_MIN % -1 is 0.
        // A zero divisor fails the evaluation: the parameter becomes "", which a script
        // can test for, rather than a made-up number.
        const int64_t x = a.to_int();
        const int64_t y = b.to_int();
        if (y == 0) return true;
        // Division truncates toward zero: -7/2 is -3 and -7%2 is -1.
        r = wrap(op == kDiv ? x / y : x % y);
        break;
    }
    // For example 2147483647+1 wraps to -2147483648.
    case kAdd: r = wrap(int64_t(a.to_int()) + b.to_int()); break;
    case kSub: r = wrap(int64_t(a.to_int()) - b.to_int()); break;
    case kLt: r = a.to_int() < b.to_int(); break;
    case kGt: r = a.to_int() > b.to_int(); break;
    case kLe: r = a.to_int() <= b.to_int(); break;
    case kGe: r = a.to_int() >= b.to_int(); break;
    case kEq:
    case kNe: {
        // Numbers compare by value unless either side is a string; then both compare as text, so
        // "'1'==1" compares the text "1" with the text form of 1.
        bool eq = !a.is_string() && !b.is_string() ? a.to_int() == b.to_int()
                                                    : a.to_string() == b.to_string();
        r = (op == kEq) == eq;
        break;
    }
    // Both operands were scanned already, so a missing name on either side has been created
    // whatever the other side holds.
    case kAnd: r = a.to_int() != 0 && b.to_int() != 0; break;
    case kOr: r = (a.to_int() != 0) | (b.to_int() != 0); break;
    default: return true;
    }
    // The result reuses a temporary of either operand before taking a new one, so a long chain of
    // operations uses few pool slots.
    CVariant* d = left.temp ? left.temp : right.temp ? right.temp : new_temp();
    d->set_int(r);
    left.value = d;
    left.temp = d;
    return false;
}

} // namespace corvane
