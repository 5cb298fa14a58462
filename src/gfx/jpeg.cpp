#include "gfx/jpeg.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <optional>

#include <jpeglib.h>
#include <jerror.h>

namespace corvane {

namespace {

// The library's error exit must not end the program: it jumps back into the decoding
// function, which cleans up and fails. Warnings are quiet, except those saying that the
// picture is not all there (the library would fill the rest with grey), which fail too.
struct CErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
};

void on_error_exit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<CErrorManager*>(cinfo->err);
    std::longjmp(err->jump, 1);
}

void on_output_message(j_common_ptr) {}

void on_emit_message(j_common_ptr cinfo, int level) {
    if (level >= 0 || !cinfo->is_decompressor) return;
    const int code = cinfo->err->msg_code;
    // Scan data ended before the blocks it had to code.
    if (code == JWRN_HIT_MARKER) on_error_exit(cinfo);
    // The file ended before the picture was read: a picture of several scans is read
    // whole before its first row comes out, so an end there means scans are missing. (A
    // single scan read to its last block that only lacks the end marker still loads;
    // had it lacked blocks, the scan's own warning above came first.)
    const auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    const bool several_scans = d->progressive_mode || d->comps_in_scan < d->num_components;
    if (code == JWRN_JPEG_EOF && (d->output_height == 0 || (several_scans && d->output_scanline == 0)))
        on_error_exit(cinfo);
}

void setup_errors(jpeg_decompress_struct& cinfo, CErrorManager& err) {
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = on_error_exit;
    err.pub.output_message = on_output_message;
    err.pub.emit_message = on_emit_message;
}

// Huffman coding spends at least one bit on each 8 x 8 block of every component in a
// scan, and the first scan is a sequential one or a progressive picture's first DC scan,
// both of which code every block of their components. A stream whose first scan cannot
// fit in the bytes after its header cannot hold the picture it declares: it is refused
// before the picture is allocated. Arithmetic coding has no such floor (a few bytes can
// declare any size) and is not accepted.
bool claims_more_than_it_holds(const jpeg_decompress_struct& cinfo) {
    if (cinfo.arith_code) return true;
    if (cinfo.progressive_mode && (cinfo.Ss != 0 || cinfo.Ah != 0)) return true;
    const uint64_t hmax = uint64_t(cinfo.max_h_samp_factor) * DCTSIZE;
    const uint64_t vmax = uint64_t(cinfo.max_v_samp_factor) * DCTSIZE;
    if (hmax == 0 || vmax == 0) return true;
    uint64_t blocks = 0;
    for (int i = 0; i < cinfo.comps_in_scan; ++i) {
        const jpeg_component_info* c = cinfo.cur_comp_info[i];
        const uint64_t across = (uint64_t(cinfo.image_width) * uint64_t(c->h_samp_factor) + hmax - 1) / hmax;
        const uint64_t down = (uint64_t(cinfo.image_height) * uint64_t(c->v_samp_factor) + vmax - 1) / vmax;
        blocks += across * down;
    }
    return blocks > uint64_t(cinfo.src->bytes_in_buffer) * 8;
}

// The fast settings of every decode.
void set_fast_decoding(jpeg_decompress_struct& cinfo) {
    cinfo.dct_method = JDCT_IFAST;
    cinfo.do_fancy_upsampling = FALSE;
    cinfo.quantize_colors = FALSE;
    cinfo.dither_mode = JDITHER_NONE;
}

bool starts_like_jpeg(const uint8_t* data, size_t size) {
    return data && size > 1 && data[0] == 0xFF && data[1] == 0xD8;
}

bool size_ok(const jpeg_decompress_struct& cinfo) {
    return cinfo.image_width >= 1 && cinfo.image_height >= 1 &&
           cinfo.image_width <= JDIMENSION(kMaxSurfaceSide) && cinfo.image_height <= JDIMENSION(kMaxSurfaceSide);
}

// A greyscale JPEG into `plane` (width x height bytes). True on failure.
[[nodiscard]]
bool decode_grey_plane(const uint8_t* data, size_t size, std::vector<uint8_t>& plane, int& width, int& height) {
    jpeg_decompress_struct cinfo;
    CErrorManager err;
    setup_errors(cinfo, err);
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return true;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    if (cinfo.num_components != 1 || !size_ok(cinfo) || claims_more_than_it_holds(cinfo)) {
        jpeg_destroy_decompress(&cinfo);
        return true;
    }
    set_fast_decoding(cinfo);
    cinfo.out_color_space = JCS_GRAYSCALE;
    jpeg_start_decompress(&cinfo);
    const size_t w = cinfo.output_width, h = cinfo.output_height;
    if (plane.size() < w * h) plane.resize(w * h);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = plane.data() + size_t(cinfo.output_scanline) * w;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    width = int(w);
    height = int(h);
    return false;
}

// The colour (or grey) image straight into the surface rows. With `alpha`, the image
// must be a colour image of alpha_width x alpha_height. True on failure.
[[nodiscard]]
bool decode_image(ISurface& surface, const uint8_t* data, size_t size, const uint8_t* alpha,
                  int alpha_width, int alpha_height) {
    jpeg_decompress_struct cinfo;
    CErrorManager err;
    // Locked by hand, not by CSurfaceLock: a library error longjmps back here, past any
    // destructor.
    volatile bool locked = false;
    setup_errors(cinfo, err);
    if (setjmp(err.jump)) {
        if (locked) surface.unlock();
        jpeg_destroy_decompress(&cinfo);
        return true;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    std::optional<PixelFormat> format;
    if (cinfo.num_components == 3 && cinfo.jpeg_color_space != JCS_CMYK && cinfo.jpeg_color_space != JCS_YCCK)
        format = alpha ? PixelFormat::Alpha : PixelFormat::Opaque;
    else if (cinfo.num_components == 1 && !alpha)
        format = PixelFormat::Grey;
    // An alpha plane of another size would be read past its end.
    const bool fits = !alpha || (int(cinfo.image_width) == alpha_width && int(cinfo.image_height) == alpha_height);
    if (!format || !fits || !size_ok(cinfo) || claims_more_than_it_holds(cinfo) ||
        surface.create(int(cinfo.image_width), int(cinfo.image_height), *format, 0)) {
        jpeg_destroy_decompress(&cinfo);
        return true;
    }
    set_fast_decoding(cinfo);
    // B, G, R and a fourth byte the library sets to 255, as format 1 requires.
    cinfo.out_color_space = *format == PixelFormat::Grey ? JCS_GRAYSCALE : JCS_EXT_BGRA;
    jpeg_start_decompress(&cinfo);
    surface.lock();
    locked = true;
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = surface.get_row(int(cinfo.output_scanline));
        if (!row) {
            surface.unlock();
            jpeg_destroy_decompress(&cinfo);
            return true;
        }
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    if (alpha) {
        const size_t w = size_t(alpha_width);
        for (int y = 0; y < alpha_height; ++y) {
            uint8_t* row = surface.get_row(y);
            const uint8_t* a = alpha + size_t(y) * w;
            for (size_t x = 0; x < w; ++x) row[x * 4 + 3] = a[x];
        }
    }
    surface.update();
    surface.unlock();
    return false;
}

} // namespace

void CJpg::get_extensions(std::vector<std::string>& out) const { out = {"jpg", "jpeg", "JPG", "JPEG"}; }

bool CJpg::load(const std::shared_ptr<ISurface>& surface, const std::shared_ptr<CFile>& file) {
    std::vector<uint8_t> bytes;
    if (!file || read_whole_file(*file, bytes)) return true;
    return decode_memory(surface, bytes.data(), bytes.size());
}

bool CJpg::decode_memory(const std::shared_ptr<ISurface>& surface, const uint8_t* data, size_t size,
                         const uint8_t* alpha_data, size_t alpha_size) {
    if (!surface || !starts_like_jpeg(data, size)) return true;
    const bool with_alpha = alpha_data != nullptr;
    int aw = 0, ah = 0;
    if (with_alpha &&
        (!starts_like_jpeg(alpha_data, alpha_size) || decode_grey_plane(alpha_data, alpha_size, m_alpha, aw, ah)))
        return true;
    return decode_image(*surface, data, size, with_alpha ? m_alpha.data() : nullptr, aw, ah);
}

} // namespace corvane
