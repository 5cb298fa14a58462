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

namespace {

struct JpegStyle {
    const char* name;
    bool grey = false, progressive = false, optimise = false, arithmetic = false, subsample = false;
    int restart = 0;
};

std::string make_jpeg(int width, int height, const JpegStyle& style, int seed) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = JDIMENSION(width);
    c.image_height = JDIMENSION(height);
    c.input_components = style.grey ? 1 : 3;
    c.in_color_space = style.grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 75, TRUE);
    if (!style.subsample)
        for (int i = 0; i < c.num_components; ++i) c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
    c.optimize_coding = style.optimise;
    c.arith_code = style.arithmetic;
    c.restart_interval = unsigned(style.restart);
    if (style.progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    std::vector<uint8_t> row(size_t(width) * size_t(c.input_components));
    while (c.next_scanline < c.image_height) {
        for (size_t i = 0; i < row.size(); ++i) row[i] = uint8_t((i * 7 + c.next_scanline * 13 + seed * 29) & 0xFF);
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::string out(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    return out;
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
