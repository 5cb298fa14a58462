#pragma once
// The engine's key configuration: the fifteen roles with their default keys, and the
// trigger test that keeps Alt+Enter for the full-screen toggle.
#include "input/key_config.h"
#include "engine/corvane.h"

namespace corvane {

class CCorvane::CCorvaneKeyConfig : public CKeyConfig {
public:
    explicit CCorvaneKeyConfig(CInput* input) : CKeyConfig(input) { set_defaults(); }

    void set_defaults();
    // A down edge of the role, except Enter while Alt is held.
    bool is_role_triggered(int32_t role);
};

} // namespace corvane
