// Writes the binary seeds of the picture targets into the corpus folders below OUT:
// JPEG pictures in the ways libjpeg can store them (baseline, optimised tables,
// progressive, restart markers, subsampled colour, greyscale, arithmetic coding), colour
// and alpha pairs, and MJA motion files with and without alpha. Every picture is small,
// so the corpus stays small and each run fast.
//   fuzz_seeds OUT
#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../tests/common/jpeg_writer.h"

namespace {

struct JpegStyle {
    const char* name;
    bool grey = false, progressive = false, optimise = false, arithmetic = false, subsample = false;
    int restart = 0;
};

std::string make_jpeg(int width, int height, const JpegStyle& style, int seed) {
    corvane::test::CJpegOptions o;
    o.quality = 75;
    o.subsample = style.subsample;
    o.progressive = style.progressive;
    o.optimise = style.optimise;
    o.arithmetic = style.arithmetic;
    o.restart = style.restart;
    const int components = style.grey ? 1 : 3;
    const size_t row_bytes = size_t(width) * size_t(components);
    std::vector<uint8_t> pixels(row_bytes * size_t(height));
    for (size_t y = 0; y < size_t(height); ++y)
        for (size_t i = 0; i < row_bytes; ++i) pixels[y * row_bytes + i] = uint8_t((i * 7 + y * 13 + size_t(seed) * 29) & 0xFF);
    return corvane::test::encode_jpeg(width, height, components, pixels.data(), o);
}

void put_le32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s += char(v >> (8 * i) & 0xFF);
}

void write(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds OUT\n");
        return 2;
    }
    const std::filesystem::path out = argv[1];
    const JpegStyle styles[] = {
        {"baseline"},
        {"grey", true},
        {"optimised", false, false, true},
        {"progressive", false, true},
        {"progressive-grey", true, true},
        {"arithmetic", false, false, false, true},
        {"subsampled", false, false, false, false, true},
        {"restart", false, false, false, false, false, 1},
        {"subsampled-progressive-restart", false, true, false, false, true, 2},
    };
    const std::string plain_mode("\0\0\0", 3);
    for (const JpegStyle& s : styles) write(out / "fuzz_jpeg" / (std::string(s.name) + ".jpg"),
                                            plain_mode + make_jpeg(16 + 8 * (s.subsample ? 1 : 0), 16, s, 1));
    // A colour picture with its alpha plane: mode byte 1, then where the alpha starts.
    const JpegStyle grey{"grey", true};
    for (const JpegStyle& s : {styles[0], styles[3], styles[6]}) {
        const std::string colour = make_jpeg(16, 16, s, 2), alpha = make_jpeg(16, 16, grey, 3);
        std::string seed = {char(1), char(colour.size() >> 8 & 0xFF), char(colour.size() & 0xFF)};
        write(out / "fuzz_jpeg" / (std::string("alpha-") + s.name + ".bin"), seed + colour + alpha);
    }
    // Motion files: "MJA", flags (bit 0: alpha), frames per second, then the frames.
    for (int with_alpha = 0; with_alpha < 2; ++with_alpha) {
        std::string mja = "MJA";
        mja += char(with_alpha);
        put_le32(mja, 30);
        for (int frame = 0; frame < 3; ++frame) {
            const std::string colour = make_jpeg(16, 8, styles[0], frame);
            put_le32(mja, uint32_t(colour.size()));
            mja += colour;
            if (with_alpha) {
                const std::string alpha = make_jpeg(16, 8, grey, frame + 5);
                put_le32(mja, uint32_t(alpha.size()));
                mja += alpha;
            }
        }
        write(out / "fuzz_mja" / (with_alpha ? "alpha.mja" : "plain.mja"), std::string(1, char(with_alpha)) + mja);
    }
    return 0;
}
