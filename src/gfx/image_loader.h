#pragma once
// Image decoders and their registry. A decoder fills a surface from an opened game file:
// it calls create with the image's size and the format it chooses, then writes every row
// between lock and unlock. Decoders never log; they report failure by returning true.
#include <memory>
#include <string>
#include <vector>

#include "fs/file.h"
#include "fs/file_factory.h"
#include "gfx/surface.h"

namespace corvane {

class IImageLoader {
public:
    virtual ~IImageLoader() = default;
    // Replaces `out` with the file extensions this decoder claims, without the dot.
    virtual void get_extensions(std::vector<std::string>& out) const = 0;
    // Decodes the opened file (read from its start) into surface. True on failure.
    [[nodiscard]] virtual bool load(const std::shared_ptr<ISurface>& surface, const std::shared_ptr<CFile>& file) = 0;
};

class CImageLoaders : public IImageLoader {
public:
    explicit CImageLoaders(std::shared_ptr<CFileFactory> factory = std::make_shared<CCorvanePackFileFactory>())
        : m_factory(std::move(factory)) {}

    // The registry claims no extension itself.
    void get_extensions(std::vector<std::string>&) const override {}
    // Tries every decoder in registration order; the first success wins.
    [[nodiscard]] bool load(const std::shared_ptr<ISurface>& surface, const std::shared_ptr<CFile>& file) override;
    // True for an empty reference; a decoder already registered is not added twice.
    [[nodiscard]] bool register_loader(std::shared_ptr<IImageLoader> loader);
    // Loads a game-data name: the decoders claiming its extension (exact case) first,
    // then every decoder on the file, then the name with each known extension added, in
    // registration order ("bg" finds bg.png before bg.jpg). True on failure.
    [[nodiscard]] bool load_file(const std::shared_ptr<ISurface>& surface, const std::string& name);

    const std::vector<std::shared_ptr<IImageLoader>>& loaders() const { return m_loaders; }

private:
    std::shared_ptr<CFileFactory> m_factory;
    std::vector<std::shared_ptr<IImageLoader>> m_loaders;
};

// The registry the stage uses: PNG, JPEG and PSD, in this order.
std::shared_ptr<CImageLoaders> make_standard_loaders(
    std::shared_ptr<CFileFactory> factory = std::make_shared<CCorvanePackFileFactory>());

// Reads the rest of an opened file from its start into `out`; true on failure.
[[nodiscard]] bool read_whole_file(CFile& file, std::vector<uint8_t>& out);

} // namespace corvane
