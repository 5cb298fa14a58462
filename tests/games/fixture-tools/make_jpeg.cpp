// Writes the JPEG pictures of the pictures-decoders game case and checks that they decode
// to exactly the intended values with the engine's decoder settings (fast integer
// transform, no fancy upsampling). Not built by CMake; build and run by hand:
//   g++ -std=c++20 -O1 -o /tmp/make_jpeg tests/games/fixture-tools/make_jpeg.cpp -ljpeg
//   /tmp/make_jpeg tests/games/cases/pictures-decoders
// Every 8 x 8 block is one grey level at quality 100 with no chroma subsampling: the
// block's only coefficient is exact, and a grey has no colour difference, so decoding
// gives the level back exactly.
#include <cstdio>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace {

// level(x, y) of each picture.
struct Picture {
    const char* name;
    int width, height, components;
    std::vector<int> block_levels;  // one per 8 x 8 block, row by row
};

int level_at(const Picture& p, int x, int y) {
    return p.block_levels[size_t((y / 8) * (p.width / 8) + x / 8)];
}

bool write(const std::string& path, const Picture& p) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = JDIMENSION(p.width);
    c.image_height = JDIMENSION(p.height);
    c.input_components = p.components;
    c.in_color_space = p.components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 100, TRUE);
    for (int i = 0; i < c.num_components; ++i) c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
    jpeg_start_compress(&c, TRUE);
    std::vector<JSAMPLE> row(size_t(p.width * p.components));
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x)
            for (int k = 0; k < p.components; ++k) row[size_t(x * p.components + k)] = JSAMPLE(level_at(p, x, y));
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::fclose(f);
    return true;
}

bool check(const std::string& path, const Picture& p) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    jpeg_decompress_struct d;
    jpeg_error_mgr err;
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_stdio_src(&d, f);
    jpeg_read_header(&d, TRUE);
    d.dct_method = JDCT_IFAST;
    d.do_fancy_upsampling = FALSE;
    jpeg_start_decompress(&d);
    bool ok = int(d.output_components) == p.components;
    std::vector<JSAMPLE> row(size_t(d.output_width * d.output_components));
    while (ok && d.output_scanline < d.output_height) {
        const int y = int(d.output_scanline);
        JSAMPROW r = row.data();
        jpeg_read_scanlines(&d, &r, 1);
        for (int x = 0; x < p.width; ++x)
            for (int k = 0; k < p.components; ++k)
                if (row[size_t(x * p.components + k)] != level_at(p, x, y)) ok = false;
    }
    jpeg_abort_decompress(&d);
    jpeg_destroy_decompress(&d);
    std::fclose(f);
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_jpeg CASE_FOLDER\n");
        return 2;
    }
    const Picture pictures[] = {
        {"blocks.jpg", 16, 8, 3, {0x30, 0xd0}},  // two grey blocks side by side
        {"grey.jpg", 8, 8, 1, {0x40}},           // one grey block: an 8-bit picture (a mask)
    };
    for (const auto& p : pictures) {
        const std::string path = std::string(argv[1]) + "/" + p.name;
        if (!write(path, p) || !check(path, p)) {
            std::fprintf(stderr, "make_jpeg: %s does not decode exactly\n", p.name);
            return 1;
        }
    }
    return 0;
}
