// Tags of the stage: flip shows the tree's back pages at once.
#include "engine/corvane.h"
#include "gfx/stage.h"

namespace corvane {

namespace {

void tag_flip(CCorvane& e, CScriptBlock&, bool) { e.stage().flip(); }

} // namespace

void register_stage_tags(CCorvane& engine) { engine.register_tag("flip", tag_flip); }

} // namespace corvane
