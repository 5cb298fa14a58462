/*
 * Picks a decoder for a sound file. Every load returns true on failure. The load by name first
 * opens the name as given; if it opens, loaders whose extensions match are tried, then all loaders
 * in turn on the same file. If it does not open, each loader's extensions are appended to the name
 * in registration order.
 */
#include "sound/sound_loaders.h"

#include <algorithm>

#include "fs/file_factory.h"
#include "fs/file_name.h"

namespace corvane {

bool CWaveLoader::load(std::shared_ptr<CFile> file, std::unique_ptr<ISound>& out) {
    auto sound = std::make_unique<CWave>();
    // On failure `out` is left unchanged.
    if (sound->open(std::move(file))) return true;
    out = std::move(sound);
    return false;
}

bool CVorbisLoader::load(std::shared_ptr<CFile> file, std::unique_ptr<ISound>& out) {
    auto sound = std::make_unique<CVorbis>();
    if (sound->open(std::move(file))) return true;
    out = std::move(sound);
    return false;
}

bool CSoundLoaders::load(std::shared_ptr<CFile> file, std::unique_ptr<ISound>& out) {
    for (auto& loader : m_loaders)
        if (!loader->load(file, out)) return false;
    return true;
}

void CSoundLoaders::add_loader(std::shared_ptr<ISoundLoader> loader) {
    if (!loader || std::find(m_loaders.begin(), m_loaders.end(), loader) != m_loaders.end()) return;
    m_loaders.push_back(std::move(loader));
}

std::unique_ptr<ISound> CSoundLoaders::load(const std::string& name) {
    std::unique_ptr<ISound> out;
    std::shared_ptr<CFile> file = m_files->create();
    if (!file->open(name.c_str())) {
        const std::string ext = CFileName(name, '\\').extension();
        if (!ext.empty()) {
            for (auto& loader : m_loaders) {
                auto exts = loader->get_extensions();
                // If every matching loader fails, the fallback below tries all loaders again,
                // including the ones that already failed.
                if (std::find(exts.begin(), exts.end(), ext) != exts.end() && !loader->load(file, out)) return out;
            }
        }
        if (!load(file, out)) return out;
        return nullptr;
    }
    for (auto& loader : m_loaders) {
        for (const auto& ext : loader->get_extensions()) {
            std::shared_ptr<CFile> f = m_files->create();
            // With make_standard, "song" is tried as "song.ogg", "song.OGG", "song.wav" and then
            // "song.WAV".
            if (f->open((name + "." + ext).c_str())) continue;
            if (!loader->load(f, out)) return out;
        }
    }
    return nullptr;
}

std::shared_ptr<CSoundLoaders> CSoundLoaders::make_standard(std::shared_ptr<const CFileFactory> files) {
    auto loaders = std::make_shared<CSoundLoaders>(std::move(files));
    loaders->add_loader(std::make_shared<CVorbisLoader>());
    loaders->add_loader(std::make_shared<CWaveLoader>());
    return loaders;
}

} // namespace corvane
