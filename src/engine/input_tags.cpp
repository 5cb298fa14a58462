// Script tags of the input: key roles and the pointer.
#include "base/debug_log.h"
#include "input/input.h"
#include "engine/corvane.h"
#include "engine/corvane_key_config.h"

namespace corvane {

namespace {

// The role is cleared before `keys` is read, so a keyconfig without `keys` leaves the role with no
// key at all. Without `role` it only logs.
void tag_keyconfig(CCorvane& e, CScriptBlock& b, bool) {
    if (!b.has("role")) {
        debug_log(1, "%s", Utf8{e.describe_block(b, "roleパラメータが必要です。")});
        return;
    }
    int32_t role = b.get_int("role");
    CCorvane::CCorvaneKeyConfig& keys = e.key_config();
    keys.clear_role(role);
    const std::string* list = b.find("keys");
    if (!list) return;
    // Splits `keys` at commas. For "1,2" the first piece is substr(0,1) = "1"; then comma is npos,
    // so substr(2, npos-2) takes the rest, "2", and the loop ends.
    size_t start = 0;
    for (;;) {
        size_t comma = list->find(',', start);
        keys.add_key(role, script_atoi(std::string_view(*list).substr(start, comma - start)));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
}

// Needs both `left` and `top` and an input; otherwise the pointer stays where it is.
void tag_mouse(CCorvane& e, CScriptBlock& b, bool) {
    if (!b.has("left") || !b.has("top") || !e.input()) return;
    e.input()->set_pointer(b.get_int("left"), b.get_int("top"));
}

} // namespace

void register_input_tags(CCorvane& e) {
    e.register_tag("keyconfig", tag_keyconfig);
    e.register_tag("mouse", tag_mouse);
}

} // namespace corvane
