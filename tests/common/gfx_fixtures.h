#pragma once
// Fixtures for the picture tests: image files made in memory with libpng and libjpeg,
// PSD files built byte by byte, and a file object over a byte string.
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "common/fixtures.h"
#include "common/jpeg_writer.h"
#include "fs/file.h"
#include "fs/memory_file.h"
#include "fs/pack_index.h"
#include "gfx/surface.h"
#include "platform/presenter.h"

namespace corvane::test {

using corvane::CMemoryFile;

inline std::shared_ptr<CFile> memory_file(std::string bytes) {
    return std::make_shared<CMemoryFile>(std::move(bytes));
}

struct PngSpec {
    PngSpec() = default;
    PngSpec(int w, int h, int type, int bits, std::vector<uint8_t> packed)
        : width(w), height(h), colour_type(type), depth(bits), rows(std::move(packed)) {}

    int width = 1, height = 1;
    int colour_type = PNG_COLOR_TYPE_RGB;
    int depth = 8;
    std::vector<uint8_t> rows;            // packed rows in file order, height x rowbytes
    std::vector<png_color> palette;
    std::vector<uint8_t> transparency;    // tRNS: palette alphas, or one grey/RGB value (16-bit, big-endian per sample)
    bool interlaced = false;
    std::vector<std::pair<std::string, std::string>> text;
};

inline void append_bytes(png_structp png, png_bytep data, size_t n) {
    auto* out = static_cast<std::string*>(png_get_io_ptr(png));
    out->append(reinterpret_cast<const char*>(data), n);
}

// A PNG file written literally (no transforms) from its description.
inline std::string make_png(const PngSpec& s) {
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        ADD_FAILURE() << "libpng could not write the fixture";
        return {};
    }
    png_set_write_fn(png, &out, append_bytes, nullptr);
    png_set_IHDR(png, info, png_uint_32(s.width), png_uint_32(s.height), s.depth, s.colour_type,
                 s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!s.palette.empty()) png_set_PLTE(png, info, s.palette.data(), int(s.palette.size()));
    png_color_16 trans_value{};
    if (!s.transparency.empty()) {
        if (s.colour_type == PNG_COLOR_TYPE_PALETTE) {
            png_set_tRNS(png, info, s.transparency.data(), int(s.transparency.size()), nullptr);
        } else {
            trans_value.gray = trans_value.red = s.transparency[0];
            if (s.transparency.size() >= 3) {
                trans_value.green = s.transparency[1];
                trans_value.blue = s.transparency[2];
            }
            png_set_tRNS(png, info, nullptr, 0, &trans_value);
        }
    }
    std::vector<png_text> texts;
    for (const auto& [k, v] : s.text) {
        png_text t{};
        t.compression = PNG_TEXT_COMPRESSION_NONE;
        t.key = const_cast<char*>(k.c_str());
        t.text = const_cast<char*>(v.c_str());
        texts.push_back(t);
    }
    if (!texts.empty()) png_set_text(png, info, texts.data(), int(texts.size()));
    png_write_info(png, info);
    const size_t rowbytes = s.rows.size() / size_t(s.height);
    const int passes = png_set_interlace_handling(png);
    for (int p = 0; p < passes; ++p)
        for (int y = 0; y < s.height; ++y)
            png_write_row(png, const_cast<png_bytep>(s.rows.data() + size_t(y) * rowbytes));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// A baseline JPEG at quality 100: components 1 (grey bytes) or 3 (R, G, B bytes), or 4
// (CMYK, for the failure cases).
inline std::string make_jpeg(int width, int height, int components, const std::vector<uint8_t>& pixels) {
    return encode_jpeg(width, height, components, pixels.data());
}

// A flat colour JPEG.
inline std::string flat_jpeg(int width, int height, uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> px;
    for (int i = 0; i < width * height; ++i) px.insert(px.end(), {r, g, b});
    return make_jpeg(width, height, 3, px);
}
inline std::string flat_grey_jpeg(int width, int height, uint8_t v) {
    return make_jpeg(width, height, 1, std::vector<uint8_t>(size_t(width * height), v));
}

inline void put_be16(std::string& s, uint32_t v) {
    s += char(v >> 8 & 0xFF);
    s += char(v & 0xFF);
}
inline void put_be32(std::string& s, uint32_t v) {
    put_be16(s, v >> 16);
    put_be16(s, v & 0xFFFF);
}

// The part of a PSD file before the image data.
struct PsdHeader {
    uint32_t version = 1, channels = 4, width = 2, height = 1, depth = 8, mode = 3;
    std::string colour_data, resources, layers;
};

inline std::string psd_head(const PsdHeader& h, uint32_t compression) {
    std::string s = "8BPS";
    put_be16(s, h.version);
    s.append(6, '\0');
    put_be16(s, h.channels);
    put_be32(s, h.height);
    put_be32(s, h.width);
    put_be16(s, h.depth);
    put_be16(s, h.mode);
    for (const std::string* sec : {&h.colour_data, &h.resources, &h.layers}) {
        put_be32(s, uint32_t(sec->size()));
        s += *sec;
    }
    put_be16(s, compression);
    return s;
}

// A raw PSD: planes[c] holds channel c (R, G, B, A), width x height bytes each.
inline std::string psd_raw(const PsdHeader& h, const std::vector<std::vector<uint8_t>>& planes) {
    std::string s = psd_head(h, 0);
    for (const auto& p : planes) s.append(reinterpret_cast<const char*>(p.data()), p.size());
    return s;
}

// PackBits with literal runs only, one row at a time, for building valid RLE files.
inline std::string packbits_literal(const uint8_t* row, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; i += 128) {
        const size_t len = std::min<size_t>(128, n - i);
        out += char(len - 1);
        out.append(reinterpret_cast<const char*>(row + i), len);
    }
    return out;
}

// An RLE PSD from already packed rows (channel by channel, row by row).
inline std::string psd_rle(const PsdHeader& h, const std::vector<std::string>& packed_rows) {
    std::string s = psd_head(h, 1);
    for (const auto& r : packed_rows) put_be16(s, uint32_t(r.size()));
    for (const auto& r : packed_rows) s += r;
    return s;
}

// B, G, R, A bytes of pixel x of row y.
inline std::vector<int> bgra(ISurface& s, int x, int y) {
    const uint8_t* p = s.get_row(y) + x * 4;
    return {p[0], p[1], p[2], p[3]};
}

// Each test runs in a fresh temporary folder that is the current directory.
class CTempFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        clear_pack_cache();
        set_pack_path("");
    }
    void TearDown() override { clear_pack_cache(); }
    static void write_file(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    }

    CTempCurrentFolder m_folder;
    std::string m_dir = m_folder.path().string();
};

// Keeps the last frame presented; `at` reads its colour as 0xRRGGBB.
struct CCapturePresenter : IPresenter {
    std::vector<uint8_t> bytes;
    int stride = 0;
    void present(const uint8_t* bgra, int, int height, int row_bytes) override {
        bytes.assign(bgra, bgra + size_t(height) * size_t(row_bytes));
        stride = row_bytes;
    }
    uint32_t at(int x, int y) const {
        const uint8_t* p = bytes.data() + size_t(y) * size_t(stride) + size_t(x) * 4;
        return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
};

} // namespace corvane::test
