// MJA motion files: the frame index and the frames shown while the fixed clock moves,
// looping or not (the first byte chooses).
#include "fuzz_common.h"

#include "gfx/mja.h"
#include "gfx/surface.h"
#include "platform/clock.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    use_fixed_clock(1000);
    CMja mja;
    auto surface = std::make_shared<CSurface>();
    const bool loop = data[0] & 1;
    if (mja.open(surface, std::make_shared<fuzz::CMemoryFile>(std::string(reinterpret_cast<const char*>(data + 1), size - 1)),
                 loop))
        return 0;
    fuzz::check(!mja.frames().empty(), "an open motion file without frames");
    for (int i = 0; i < 6; ++i) {
        mja.advance();
        advance_fixed_clock(1 + 37 * uint32_t(data[0] >> 1));
    }
    return 0;
}
