// Tags of the stage: flip shows the tree's back pages at once. The stage also answers
// the var functions about the game screen.
#include "engine/corvane.h"
#include "gfx/stage.h"
#include "vars/corvane_variables.h"
#include "vars/var_tag.h"

namespace corvane {

namespace {

void tag_flip(CCorvane& e, CScriptBlock&, bool) { e.stage().flip(); }

void var_screen_width(CCorvane& e, const CScriptBlock&, const std::string& name) {
    e.variables().set_int(name, e.stage().logical_width());
}

void var_screen_height(CCorvane& e, const CScriptBlock&, const std::string& name) {
    e.variables().set_int(name, e.stage().logical_height());
}

} // namespace

void register_stage_tags(CCorvane& engine) {
    engine.register_tag("flip", tag_flip);
    register_var_function("screen_width", var_screen_width);
    register_var_function("screen_height", var_screen_height);
}

} // namespace corvane
