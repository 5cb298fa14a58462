// JPEG pictures, alone or as the colour and alpha planes of one picture (as motion files
// give them). The first byte chooses; with alpha, the next two give where the alpha
// plane starts.
#include "fuzz_common.h"

#include "gfx/jpeg.h"
#include "gfx/surface.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    static CJpg* jpg = new CJpg;  // kept, as a motion file keeps its decoder
    auto surface = std::make_shared<CSurface>();
    const uint8_t* rest = data + 3;
    const size_t left = size - 3;
    if ((data[0] & 1) == 0) {
        (void)jpg->load(surface, std::make_shared<fuzz::CMemoryFile>(std::string(reinterpret_cast<const char*>(rest), left)));
    } else {
        const size_t split = std::min(left, size_t(data[1]) << 8 | data[2]);
        // Exactly sized copies, so that any read past a plane is seen.
        const std::string colour(reinterpret_cast<const char*>(rest), split);
        const std::string alpha(reinterpret_cast<const char*>(rest + split), left - split);
        if (!jpg->decode_memory(surface, reinterpret_cast<const uint8_t*>(colour.data()), colour.size(),
                                reinterpret_cast<const uint8_t*>(alpha.data()), alpha.size()))
            fuzz::check(surface->get_format() == PixelFormat::Alpha, "a picture with alpha of another format");
    }
    return 0;
}
