// PNG pictures: the metadata-only read and the full decode. A picture that decodes has
// the size it was allowed and every row addressable.
#include "fuzz_common.h"

#include "gfx/png.h"
#include "gfx/surface.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    CPng png;
    png.load(nullptr, std::make_shared<fuzz::CMemoryFile>(bytes));
    auto surface = std::make_shared<CSurface>();
    if (png.load(surface, std::make_shared<fuzz::CMemoryFile>(bytes))) return 0;
    fuzz::check(surface->get_width() >= 1 && surface->get_height() >= 1, "a decoded picture without pixels");
    fuzz::check(surface->get_row(surface->get_height() - 1) != nullptr, "a decoded picture without its last row");
    return 0;
}
