/*
 * Reads PNG files into surfaces and writes surfaces or caller-supplied pixel rows as PNG bytes,
 * using libpng with custom I/O callbacks. load checks the header before decode runs libpng, which
 * records the text chunks and, when given a surface, converts the pixels row by row into that
 * surface's format. encode_png drives the writer from a row callback into a byte vector; save and
 * both write_png_file overloads feed it, and the files go to disk through write_file_atomically.
 * Every bool function returns true on failure. libpng errors longjmp back to the setjmp in decode
 * or encode_png, which releases whatever was acquired.
 */
#include "gfx/png.h"

#include <png.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane {

namespace {

// libpng reports errors by longjmp back into the function that called it; our handlers
// keep it quiet (decoders never print) and nothing with a destructor lives in between.
void on_png_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void on_png_warning(png_structp, png_const_charp) {}

// A short read becomes png_error, so libpng never works on partial data; the jump lands in
// decode's setjmp.
void read_from_file(png_structp png, png_bytep data, size_t length) {
    auto* file = static_cast<CFile*>(png_get_io_ptr(png));
    if (file->read(data, length) != length) png_error(png, "short read");
}

// Appends each block libpng emits to the vector passed as the io pointer, so the encoded file
// builds up directly in encode_png's out.
void write_to_vector(png_structp png, png_bytep data, size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void flush_nothing(png_structp) {}

} // namespace

void CPng::get_extensions(std::vector<std::string>& out) const { out = {"png", "PNG"}; }

bool CPng::load(const std::shared_ptr<ISurface>& surface, const std::shared_ptr<CFile>& file) {
    // Cleared before any check, so text() never reports entries from an earlier file, even when
    // this load fails.
    m_text.clear();
    if (!file) return true;
    uint8_t head[16];
    // The first 16 bytes hold the 8-byte signature, the 4-byte length of the first chunk and, at
    // offset 12, its type, which must be IHDR. Only the first 4 signature bytes are compared.
    if (file->seek(0, 0) != 0 || file->read(head, sizeof head) != sizeof head) return true;
    if (std::memcmp(head, "\x89PNG", 4) != 0 || std::memcmp(head + 12, "IHDR", 4) != 0) return true;
    // Rewinds so that libpng reads and checks the signature itself.
    if (file->seek(0, 0) != 0) return true;
    return decode(surface.get(), *file);
}

bool CPng::decode(ISurface* surface, CFile& file) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, on_png_error, on_png_warning);
    if (!png) return true;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return true;
    }
    // Locked by hand, not by CSurfaceLock: a library error longjmps back here, past any
    // destructor.
    volatile bool locked = false;
    // Reached again, with a nonzero result, after on_png_error longjmps. locked is volatile so the
    // value set after setjmp is reliable here, and a surface locked by the row loop is unlocked.
    if (setjmp(png_jmpbuf(png))) {
        if (locked) surface->unlock();
        png_destroy_read_struct(&png, &info, nullptr);
        return true;
    }
    png_set_read_fn(png, &file, read_from_file);
    png_read_info(png, info);

    png_textp texts = nullptr;
    // Read before the surface check, so a metadata-only load (null surface) still fills m_text and
    // returns success at the next test.
    const int text_count = png_get_text(png, info, &texts, nullptr);
    for (int i = 0; i < text_count; ++i)
        m_text[texts[i].key] = std::string(texts[i].text ? texts[i].text : "", texts[i].text_length);

    if (!surface) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }

    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const int depth = png_get_bit_depth(png, info);
    const int colour = png_get_color_type(png, info);
    // Deflate spends at least 2 bits on a match of 258 bytes, so the image data inflates
    // to at most 1032 times the file's size: a file too small for the pixels it declares
    // is refused before the picture is allocated.
    const uint64_t pixel_bits = uint64_t(width) * height * png_get_channels(png, info) * uint64_t(depth);
    const int64_t file_size = file.size();
    if (file_size < 0 || pixel_bits / 8 > uint64_t(file_size) * 1032) {
        png_destroy_read_struct(&png, &info, nullptr);
        return true;
    }
    PixelFormat format;
    switch (colour) {
    case PNG_COLOR_TYPE_GRAY:
        format = PixelFormat::Grey;
        // Grey stays one byte per pixel; only depths 1, 2 and 4 are widened.
        if (depth < 8) png_set_expand_gray_1_2_4_to_8(png);
        break;
    case PNG_COLOR_TYPE_RGB:
        format = PixelFormat::Opaque;
        break;
    case PNG_COLOR_TYPE_PALETTE:
        png_set_palette_to_rgb(png);
        if (png_get_valid(png, info, PNG_INFO_tRNS)) {
            png_set_tRNS_to_alpha(png);
            format = PixelFormat::Alpha;
        } else {
            format = PixelFormat::Opaque;
        }
        break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        // Grey with alpha is widened to RGB so that it fills a 4-byte B, G, R, A pixel.
        png_set_gray_to_rgb(png);
        format = PixelFormat::Alpha;
        break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        format = PixelFormat::Alpha;
        break;
    default:
        png_destroy_read_struct(&png, &info, nullptr);
        return true;
    }
    if (depth == 16) png_set_strip_16(png);
    if (format != PixelFormat::Grey) png_set_bgr(png);
    // RGB gets an 0xFF fourth byte after the colour, so the opaque format's X byte reads as fully
    // opaque.
    if (format == PixelFormat::Opaque) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    // For interlaced files, every row is read once per pass into the same surface row, which must
    // keep the pixels written by earlier passes.
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);

    const size_t pixel_bytes = size_t(bytes_per_pixel(format));
    // The rowbytes test confirms the transforms produced exactly bytes_per_pixel per pixel, so
    // each png_read_row fits inside a surface row.
    if (width > png_uint_32(kMaxSurfaceSide) || height > png_uint_32(kMaxSurfaceSide) ||
        png_get_rowbytes(png, info) != size_t(width) * pixel_bytes ||
        surface->create(int(width), int(height), format, 0)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return true;
    }
    surface->lock();
    locked = true;
    for (int pass = 0; pass < passes; ++pass) {
        for (png_uint_32 y = 0; y < height; ++y) {
            uint8_t* row = surface->get_row(int(y));
            if (!row) png_error(png, "pixels not addressable");
            png_read_row(png, row, nullptr);
        }
    }
    surface->update();
    surface->unlock();
    locked = false;
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
}

bool encode_png(int width, int height, PixelFormat format, const std::function<const uint8_t*(int)>& row,
                int level, const CPng::TextMap& text, std::vector<uint8_t>& out) {
    out.clear();
    // Levels run from -1 (zlib's default) to 9.
    if (!valid_format(format) || width < 1 || height < 1 || level < -1 || level > 9) return true;
    std::vector<png_text> chunks;
    chunks.reserve(text.size());
    for (const auto& [key, value] : text) {
        png_text t{};
        t.compression = PNG_TEXT_COMPRESSION_NONE;
        t.key = const_cast<char*>(key.c_str());
        t.text = const_cast<char*>(value.c_str());
        t.text_length = value.size();
        chunks.push_back(t);
    }

    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, on_png_error, on_png_warning);
    if (!png) return true;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return true;
    }
    // out is cleared so that a failure never leaves a partial file in it.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        out.clear();
        return true;
    }
    png_set_write_fn(png, &out, write_to_vector, flush_nothing);
    const int colour = format == PixelFormat::Grey     ? PNG_COLOR_TYPE_GRAY
                       : format == PixelFormat::Opaque ? PNG_COLOR_TYPE_RGB
                                                       : PNG_COLOR_TYPE_RGB_ALPHA;
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, colour, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, level == -1 ? Z_DEFAULT_COMPRESSION : level);
    if (!chunks.empty()) png_set_text(png, info, chunks.data(), int(chunks.size()));
    png_write_info(png, info);
    // Set after png_write_info, as a transform on the input rows: they arrive as B, G, R and are
    // swapped to the file's R, G, B.
    if (format != PixelFormat::Grey) png_set_bgr(png);
    // Format 1 rows carry a fourth byte the file does not have.
    if (format == PixelFormat::Opaque) png_set_filler(png, 0, PNG_FILLER_AFTER);
    for (int y = 0; y < height; ++y) {
        const uint8_t* r = row(y);
        if (!r) png_error(png, "pixels not addressable");
        png_write_row(png, const_cast<png_bytep>(r));
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return false;
}

bool CPng::save(ISurface& surface, std::vector<uint8_t>& out, int level, const TextMap& text) {
    // The lock is held for the whole encode. libpng errors jump only within encode_png, so the
    // lock's destructor always runs.
    CSurfaceLock lock(surface);
    return encode_png(surface.get_width(), surface.get_height(), surface.get_format(),
                      [&surface](int y) -> const uint8_t* { return surface.get_row(y); }, level, text, out);
}

bool write_file_atomically(const std::string& disk_path, const std::vector<uint8_t>& bytes) {
    // mkstemp replaces the X's and creates the file with owner-only permissions, which fchmod then
    // widens. Because the temporary file sits beside the target, the rename stays on one
    // filesystem.
    std::string temp = disk_path + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) return true;
    bool failed = fchmod(fd, 0644) != 0;
    size_t done = 0;
    while (!failed && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            // A write interrupted by a signal is retried. A partial write advances done and loops
            // for the rest.
            if (errno == EINTR) continue;
            failed = true;
        } else {
            done += size_t(n);
        }
    }
    // A failure reported by close also counts, since write errors can surface only there.
    if (::close(fd) != 0) failed = true;
    if (!failed && std::rename(temp.c_str(), disk_path.c_str()) != 0) failed = true;
    // On any failure the temporary file is removed and the target is left as it was.
    if (failed) ::unlink(temp.c_str());
    return failed;
}

bool write_png_file(const std::string& disk_path, const uint8_t* bgra, int width, int height,
                    int stride, bool keep_alpha, int level) {
    // Each row must span at least width x 4 bytes. Sizes below 1 are rejected by encode_png.
    if (!bgra || stride < width * 4) return true;
    std::vector<uint8_t> bytes;
    if (encode_png(width, height, keep_alpha ? PixelFormat::Alpha : PixelFormat::Opaque,
                   [&](int y) -> const uint8_t* { return bgra + size_t(y) * size_t(stride); }, level,
                   CPng::TextMap(), bytes))
        return true;
    return write_file_atomically(disk_path, bytes);
}

bool write_png_file(const std::string& disk_path, ISurface& surface, int level) {
    std::vector<uint8_t> bytes;
    CPng png;
    if (png.save(surface, bytes, level)) return true;
    return write_file_atomically(disk_path, bytes);
}

} // namespace corvane
