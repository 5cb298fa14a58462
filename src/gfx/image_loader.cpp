/*
 * Keeps a registry of decoders that are tried in registration order. Each decoder reads the file
 * from offset 0, and the first one to return false fills the surface. load_file opens a name
 * through the factory and tries the decoders that claim its extension, then every decoder, then
 * the name with each claimed extension appended.
 */
#include "gfx/image_loader.h"

#include <algorithm>

#include "fs/file_name.h"
#include "gfx/jpeg.h"
#include "gfx/png.h"
#include "gfx/psd.h"

namespace corvane {

namespace {

// Every decoder reads from the file's start, whoever read it before.
[[nodiscard]]
bool load_from_start(IImageLoader& loader, const std::shared_ptr<ISurface>& surface,
                     const std::shared_ptr<CFile>& file) {
    // A rewind that fails counts as a decode failure, so the caller moves on to the next decoder.
    if (file->seek(0, 0) != 0) return true;
    return loader.load(surface, file);
}

} // namespace

bool read_whole_file(CFile& file, std::vector<uint8_t>& out) {
    out.clear();
    if (file.seek(0, 0) != 0) return true;
    const int64_t size = file.size();
    // Negative sizes and sizes above kMaxWholeFileSize fail. A zero-size file succeeds with an
    // empty buffer, which leaves the decoder to reject it.
    if (size < 0 || size > kMaxWholeFileSize) return true;
    out.resize(size_t(size));
    if (size > 0 && file.read(out.data(), uint64_t(size)) != uint64_t(size)) {
        out.clear();
        return true;
    }
    return false;
}

bool CImageLoaders::load(const std::shared_ptr<ISurface>& surface, const std::shared_ptr<CFile>& file) {
    if (!file) return true;
    for (const auto& loader : m_loaders)
        if (!load_from_start(*loader, surface, file)) return false;
    return true;
}

bool CImageLoaders::register_loader(std::shared_ptr<IImageLoader> loader) {
    if (!loader) return true;
    // Duplicates are found by pointer identity, so two separate instances of one decoder type are
    // both kept.
    if (std::find(m_loaders.begin(), m_loaders.end(), loader) == m_loaders.end())
        m_loaders.push_back(std::move(loader));
    return false;
}

bool CImageLoaders::load_file(const std::shared_ptr<ISurface>& surface, const std::string& name) {
    std::vector<std::string> extensions;
    std::shared_ptr<CFile> file = m_factory->create();
    // Applies only when the name opens as given. If it opens but no decoder accepts it, the search
    // still goes on to the suffixed names below.
    if (!file->open(name.c_str())) {
        const std::string ext = CFileName(name).extension();
        if (!ext.empty()) {
            for (const auto& loader : m_loaders) {
                loader->get_extensions(extensions);
                if (std::find(extensions.begin(), extensions.end(), ext) == extensions.end()) continue;
                if (!load_from_start(*loader, surface, file)) return false;
            }
        }
        // A file whose extension lies about its content still loads.
        if (!load(surface, file)) return false;
    }
    for (const auto& loader : m_loaders) {
        loader->get_extensions(extensions);
        for (const auto& ext : extensions) {
            std::shared_ptr<CFile> candidate = m_factory->create();
            // Each candidate gets its own file object, and a suffixed name that does not open is
            // skipped.
            if (candidate->open((name + "." + ext).c_str())) continue;
            if (!load_from_start(*loader, surface, candidate)) return false;
        }
    }
    return true;
}

std::shared_ptr<CImageLoaders> make_standard_loaders(std::shared_ptr<CFileFactory> factory) {
    auto loaders = std::make_shared<CImageLoaders>(std::move(factory));
    // Registering fails only for an empty reference.
    (void)loaders->register_loader(std::make_shared<CPng>());
    (void)loaders->register_loader(std::make_shared<CJpg>());
    (void)loaders->register_loader(std::make_shared<CPsdLoader>());
    return loaders;
}

} // namespace corvane
