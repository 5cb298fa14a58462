#pragma once
// The program's start-up sequence, run loop and shutdown.
#include <string>

#include "app/front_end.h"

namespace corvane {

// Runs the whole program; always returns 0, as the process result must be.
int run_corvane(const FrontEndOptions& options);

// The text shown when the boot script fails to load: the pack, its volumes, the
// folders and the boot script name.
std::string boot_failure_report();

} // namespace corvane
