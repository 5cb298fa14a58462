// The layer tags about pointer events and pixels: lyevent, lydrag and lyedit.
#include "engine/corvane.h"

namespace corvane {

void register_layer_event_tags(CCorvane&) {}

} // namespace corvane
