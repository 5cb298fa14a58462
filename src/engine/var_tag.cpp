// The `var` tag, its function table and the functions that work on the store and on text.
#include "engine/var_tag.h"

#include <algorithm>
#include <ctime>
#include <random>
#include <unordered_map>

#include "base/debug_log.h"
#include "engine/corvane.h"
#include "vars/corvane_variables.h"
#include "vars/sha1.h"
#include "vars/var_text.h"

namespace corvane {

namespace {

// Functions whose subsystems register them; without one, `var` says so.
constexpr const char* kSubsystemFunctions[] = {
    "screen_width",
    "screen_height",
    "fullscreen",
    "minimize",
    "get_message_layer_width",
    "get_message_layer_height",
    "get_message_tags",
    "get_backlog_size",
    "get_backlog_tags",
    "get_layer_info",
    "get_sound_info",
};

// An array size beyond this is taken as damaged data: walking it would stall the frame
// for minutes without producing anything a script could use.
constexpr int32_t kMaxArraySize = 1 << 20;

// Sizes past INT32_MAX are written as INT32_MAX, since set_int receives an int32_t.
int32_t clamp_size(size_t n) { return n > size_t(INT32_MAX) ? INT32_MAX : int32_t(n); }

// Returns a reference into the block or to `def`, so `def` must outlive its use; the callers pass
// function-local statics.
const std::string& param_or(const CScriptBlock& b, const std::string& key, const std::string& def) {
    const std::string* v = b.find(key);
    return v ? *v : def;
}

// Without `local`, or with local=0, the whole store is searched. Otherwise only the topmost local
// scope is searched, and having no scope at all gives 0.
void var_exist(CCorvane& e, const CScriptBlock& b, const std::string& name) {
    CCorvaneVariables& vars = e.variables();
    const std::string& target = b.get("target");
    const std::string* local = b.find("local");
    bool found;
    if (!local || *local == "0") {
        found = vars.find(target) != nullptr;
    } else {
        const CCorvaneVariables* scope = vars.top_local_scope();
        found = scope && scope->find(target) != nullptr;
    }
    vars.set_int(name, found ? 1 : 0);
}

void var_delete(CCorvane& e, const CScriptBlock&, const std::string& name) { e.variables().erase(name); }

// Starts an empty array by setting name.size to 0; items already stored under name.0 and later
// stay.
void var_array(CCorvane& e, const CScriptBlock&, const std::string& name) { e.variables().set_int(name + ".size", 0); }

// A number from 0 to 65535 is drawn from the engine's generator on every call, even when bounds
// are given. Example: min=10 and max=12 give span 3, and a draw of 65535 gives 65535 % 3 + 10 =
// 10.
void var_random(CCorvane& e, const CScriptBlock& b, const std::string& name) {
    std::uniform_int_distribution<int32_t> dist(0, 65535);
    int64_t r = dist(e.random());
    // With only one bound the range is the plain one: half a range means nothing.
    if (b.has("min") && b.has("max")) {
        int64_t lo = b.get_int("min");
        int64_t span = int64_t(b.get_int("max")) - lo + 1;
        // An empty range (max one below min) gives min instead of dividing by zero; a
        // reversed one is reduced by its magnitude. 64-bit, so no bound can overflow.
        r = span == 0 ? lo : r % span + lo;
    }
    e.variables().set_int(name, int32_t(r));
}

// The length is counted in bytes of the encoded text, not in characters.
void var_length(CCorvane& e, const CScriptBlock& b, const std::string& name) {
    e.variables().set_int(name, clamp_size(b.get("source").size()));
}

// Gives the byte offset of the first match, or -1 when there is none; an empty `string` matches at
// 0.
void var_find(CCorvane& e, const CScriptBlock& b, const std::string& name) {
    size_t at = b.get("source").find(b.get("string"));
    e.variables().set_int(name, at == std::string::npos ? -1 : clamp_size(at));
}

// Positions and lengths are in bytes. Example: source abcdef with position 2 and length 3 gives
// cde. Position 4 with length 3 sums to 7, past the 6 bytes, so it logs and `name` is left as it
// was.
void var_substr(CCorvane& e, const CScriptBlock& b, const std::string& name) {
    const std::string& source = b.get("source");
    int64_t position = b.get_int("position");
    int64_t length = b.get_int("length");
    if (position < 0 || length < 0) {
        debug_log(1, "%s(%d): positionパラメータまたはlengthパラメータに負の値が設定されています。", e.caret().file,
                  b.line);
        return;
    }
    if (position + length > int64_t(source.size())) {
        debug_log(1, "%s(%d): positionパラメータとlengthパラメータの合計が、sourceパラメータの長さを超えています。",
                  e.caret().file, b.line);
        return;
    }
    e.variables().set_string(name, std::string_view(source).substr(size_t(position), size_t(length)));
}

// Joins source.0 up to the count in source.size, clamped to 0..kMaxArraySize, with the delimiter,
// which is a comma by default. A missing item still gets its delimiter, so size 3 with only x at
// index 0 and z at index 2 gives x,,z. Without `source` nothing is written.
void var_implode(CCorvane& e, const CScriptBlock& b, const std::string& name) {
    const std::string* source = b.find("source");
    if (!source) return;
    static const std::string comma = ",";
    const std::string& delimiter = param_or(b, "delimiter", comma);
    CCorvaneVariables& vars = e.variables();
    int32_t count = std::clamp(vars.get_int(*source + ".size"), 0, kMaxArraySize);
    std::string out;
    std::string key = *source + ".";
    const size_t base = key.size();
    for (int32_t i = 0; i < count; ++i) {
        if (i > 0) out += delimiter;
        // The key buffer is reused, cut back to the prefix on each round.
        key.resize(base);
        key += std::to_string(i);
        if (const CVariant* v = vars.find(key)) out += v->to_string();
    }
    vars.set_string(name, out);
}

// explode_text splits in the game's code page, with a comma as the delimiter and a backslash as
// the escape by default. Without `source` nothing is written.
void var_explode(CCorvane& e, const CScriptBlock& b, const std::string& name) {
    const std::string* source = b.find("source");
    if (!source) return;
    static const std::string comma = ",", backslash = "\\";
    write_var_array(e.variables(), name,
                    explode_text(*source, param_or(b, "delimiter", comma), param_or(b, "escape", backslash),
                                 e.code_page()));
}

void var_character_reference(CCorvane& e, const CScriptBlock& b, const std::string& name) {
    e.variables().set_string(name, character_reference_to_utf8(b.get("source")));
}

void var_url_encode(CCorvane& e, const CScriptBlock& b, const std::string& name) {
    e.variables().set_string(name, url_encode(b.get("source")));
}

void var_url_decode(CCorvane& e, const CScriptBlock& b, const std::string& name) {
    e.variables().set_string(name, url_decode(b.get("source")));
}

void var_base64_encode(CCorvane& e, const CScriptBlock& b, const std::string& name) {
    e.variables().set_string(name, base64_encode(b.get("source")));
}

void var_hmac_sha1_base64(CCorvane& e, const CScriptBlock& b, const std::string& name) {
    const std::string& key = b.get("key");
    std::string result;
    // A key shorter than the digest size gives an empty result rather than a MAC.
    if (key.size() >= CSha1::kDigestSize) {
        CSha1::Digest mac = hmac_sha1(key, b.get("message"));
        result = base64_encode(std::string_view(reinterpret_cast<const char*>(mac.data()), mac.size()));
    }
    e.variables().set_string(name, result);
}

// A built-in never replaces what a subsystem registered under the same name.
void add_builtins(CVarFunctions& t) {
    // add_if_absent keeps an existing entry; the OS functions are added last under the same rule.
    auto add_builtin = [&](const char* system, VarFunction fn) { t.add_if_absent(system, std::move(fn)); };
    add_builtin("var_exist", var_exist);
    add_builtin("delete", var_delete);
    add_builtin("array", var_array);
    add_builtin("random", var_random);
    add_builtin("length", var_length);
    add_builtin("find", var_find);
    add_builtin("substr", var_substr);
    add_builtin("implode", var_implode);
    add_builtin("explode", var_explode);
    add_builtin("character_reference_to_utf8", var_character_reference);
    add_builtin("url_encode", var_url_encode);
    add_builtin("url_decode", var_url_decode);
    add_builtin("base64_encode", var_base64_encode);
    add_builtin("hmac_sha1_base64", var_hmac_sha1_base64);
    add_os_var_functions(t);
}

// `data` wins over `system` when both are given. A name found in the table runs. A name that
// belongs to a subsystem which has not registered it is logged. Any other unknown name, or a
// missing `system`, does nothing.
void tag_var(CCorvane& e, CScriptBlock& b, bool) {
    const std::string& name = b.get("name");
    if (const std::string* data = b.find("data")) {
        e.variables().set_string(name, *data);
        return;
    }
    const std::string* system = b.find("system");
    if (!system) return;
    if (const VarFunction* fn = e.var_functions().find(*system)) {
        // A copy: the function may replace itself in the table.
        VarFunction run = *fn;
        run(e, b, name);
        return;
    }
    for (const char* known : kSubsystemFunctions) {
        if (*system == known) {
            debug_log(1, "%s(%d): [var system=\"%s\"] この関数はこのビルドでは使用できません。", e.caret().file, b.line,
                      *system);
            return;
        }
    }
}

} // namespace

// insert_or_assign replaces an entry of the same name; an empty function erases the name instead.
void CVarFunctions::add(const std::string& system, VarFunction fn) {
    if (fn) m_table.insert_or_assign(system, std::move(fn));
    else m_table.erase(system);
}

// emplace leaves an existing entry untouched, and an empty function is not stored.
void CVarFunctions::add_if_absent(const std::string& system, VarFunction fn) {
    if (fn) m_table.emplace(system, std::move(fn));
}

// The transparent hash and std::equal_to<> let a string_view be looked up without building a
// std::string.
const VarFunction* CVarFunctions::find(std::string_view system) const {
    auto it = m_table.find(system);
    return it == m_table.end() ? nullptr : &it->second;
}

// Example: items {a, b} under list write list.size=2, list.0=a and list.1=b, and a list.2 from
// before is kept. Only the key's numeric suffix is rewritten on each round.
void write_var_array(CCorvaneVariables& vars, const std::string& name, const std::vector<std::string>& items) {
    vars.set_int(name + ".size", clamp_size(items.size()));
    std::string key = name + ".";
    const size_t base = key.size();
    for (size_t i = 0; i < items.size(); ++i) {
        key.resize(base);
        key += std::to_string(i);
        vars.set_string(key, items[i]);
    }
}

// Example: a block named image with layer=0 and storage=a,b gives image,layer,0,storage,a\,b.
std::string tag_text_form(const CScriptBlock& block) {
    std::string out = block.name;
    for (const auto& [key, value] : block.params) {  // std::map: ascending byte order
        out += ',';
        out += key;
        out += ',';
        for (char c : value) {
            if (c == ',') out += '\\';
            out += c;
        }
    }
    return out;
}

// An absent parameter or exactly "0" is false; any other value, such as "00" or "no", is true.
bool var_flag(const CScriptBlock& block, const std::string& key) {
    const std::string* v = block.find(key);
    return v && *v != "0";
}

// The builtins go in before the tag is registered, and only where no function of that name exists
// yet.
void register_var_tags(CCorvane& engine) {
    add_builtins(engine.var_functions());
    engine.register_tag("var", tag_var);
}

} // namespace corvane
