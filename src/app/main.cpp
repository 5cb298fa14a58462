// The Linux entry point: front-end options first, then the engine's own start-up.
#include "app/front_end.h"
#include "app/startup.h"

int main(int argc, char** argv) {
    return corvane::run_corvane(corvane::parse_front_end(argc, argv));
}
