#pragma once
// Writes JPEG pictures for fixtures and fuzz seeds: rows of grey (1), R, G, B (3) or CMYK
// (4) bytes, with the coding options a test wants. Needs only libjpeg.
#include <jpeglib.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace corvane::test {

struct CJpegOptions {
    int quality = 100;
    bool subsample = false;  // off: flat colours come back within a unit or two
    bool progressive = false;
    bool optimise = false;
    bool arithmetic = false;
    int restart = 0;
};

inline std::string encode_jpeg(int width, int height, int components, const uint8_t* pixels,
                               const CJpegOptions& o = {}) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = JDIMENSION(width);
    c.image_height = JDIMENSION(height);
    c.input_components = components;
    c.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, o.quality, TRUE);
    if (!o.subsample)
        for (int i = 0; i < c.num_components; ++i) c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
    c.optimize_coding = o.optimise;
    c.arith_code = o.arithmetic;
    c.restart_interval = unsigned(o.restart);
    if (o.progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(pixels + size_t(c.next_scanline) * size_t(width) * size_t(components));
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::string out(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    return out;
}

} // namespace corvane::test
