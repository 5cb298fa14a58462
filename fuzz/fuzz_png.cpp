// PNG pictures: the metadata-only read and the full decode, of the input as it is and
// with every chunk's checksum made right (libpng rejects a wrong one, which would stop
// most changes at the first chunk). A picture that decodes has every row addressable.
#include "fuzz_common.h"

#include <zlib.h>

#include "gfx/png.h"
#include "gfx/surface.h"

using namespace corvane;

namespace {

void decode(const std::string& bytes) {
    CPng png;
    (void)png.load(nullptr, std::make_shared<fuzz::CMemoryFile>(bytes));
    auto surface = std::make_shared<CSurface>();
    if (png.load(surface, std::make_shared<fuzz::CMemoryFile>(bytes))) return;
    fuzz::check(surface->get_width() >= 1 && surface->get_height() >= 1, "a decoded picture without pixels");
    fuzz::check(surface->get_row(surface->get_height() - 1) != nullptr, "a decoded picture without its last row");
}

// The file with the checksum of each whole chunk recomputed.
std::string with_right_checksums(std::string b) {
    for (size_t at = 8; at + 12 <= b.size();) {
        const auto* u = reinterpret_cast<const uint8_t*>(b.data());
        const size_t length = size_t(u[at]) << 24 | size_t(u[at + 1]) << 16 | size_t(u[at + 2]) << 8 | u[at + 3];
        if (length > b.size() - at - 12) break;
        const uLong crc = crc32(0, u + at + 4, uInt(length + 4));
        for (int k = 0; k < 4; ++k) b[at + 8 + length + size_t(k)] = char(crc >> (24 - 8 * k) & 0xFF);
        at += length + 12;
    }
    return b;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    decode(bytes);
    const std::string fixed = with_right_checksums(bytes);
    if (fixed != bytes) decode(fixed);
    return 0;
}
