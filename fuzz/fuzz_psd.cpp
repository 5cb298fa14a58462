// PSD pictures, with and without undoing the white matte.
#include "fuzz_common.h"

#include "gfx/psd.h"
#include "gfx/surface.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    CPsdLoader psd;
    psd.set_unmatte(data[0] & 1);
    auto surface = std::make_shared<CSurface>();
    (void)psd.load(surface, std::make_shared<fuzz::CMemoryFile>(std::string(reinterpret_cast<const char*>(data + 1), size - 1)));
    return 0;
}
