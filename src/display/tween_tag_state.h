#pragma once
// What the tween tags of one engine keep between blocks: an open tweenset and the sync
// wait. The display holds it; a new tree gets a new state, and handlers of the old tree
// find theirs no longer current.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tween/tween.h"

namespace corvane {

class CCorvane;
class CCorvaneLayer;

struct CTweenTagState {
    CCorvane* engine = nullptr;
    // The tree this state belongs to. Only the engine's display holds its root, so while
    // the root lives and is still the display's, the engine exists and has not booted
    // since.
    std::weak_ptr<CCorvaneLayer> root;
    std::unique_ptr<CTweenQueue> queue; // set while a tweenset collects
    std::vector<std::string> ids;       // remembered for /tweenset, in order, once each
    bool queue_sync = false;            // a collected tween was sync: /tweenset waits
    uint64_t queue_token = 0;
    uint64_t wait_token = 0; // the sync wait the script is in; 0 = none
    uint64_t next_token = 0;

    bool is_current() const;
};

} // namespace corvane
