// The tween tags: lytween, lytweendel, tweenset and /tweenset.
#include "engine/corvane.h"

namespace corvane {

void register_tween_tags(CCorvane&) {}

} // namespace corvane
