#pragma once
// Loaders pick the decoder for a sound file: by extension first, then every loader in
// turn; a name that does not open is tried with each loader's extensions appended.
#include <memory>
#include <string>
#include <vector>

#include "sound/sound.h"

namespace corvane {

class CFile;
class CFileFactory;

class ISoundLoader {
public:
    virtual ~ISoundLoader() = default;
    virtual std::vector<std::string> get_extensions() const = 0;
    // `file` is open; true on failure.
    virtual bool load(std::shared_ptr<CFile> file, std::unique_ptr<ISound>& out) = 0;
};

class CWaveLoader : public ISoundLoader {
public:
    std::vector<std::string> get_extensions() const override { return {"wav", "WAV"}; }
    bool load(std::shared_ptr<CFile> file, std::unique_ptr<ISound>& out) override;
};

class CVorbisLoader : public ISoundLoader {
public:
    std::vector<std::string> get_extensions() const override { return {"ogg", "OGG"}; }
    bool load(std::shared_ptr<CFile> file, std::unique_ptr<ISound>& out) override;
};

class CSoundLoaders : public ISoundLoader {
public:
    explicit CSoundLoaders(std::shared_ptr<const CFileFactory> files) : m_files(std::move(files)) {}

    std::vector<std::string> get_extensions() const override { return {}; }
    // Every registered loader in order; the first success.
    bool load(std::shared_ptr<CFile> file, std::unique_ptr<ISound>& out) override;
    // Appends the loader unless that same loader is registered already.
    void add_loader(std::shared_ptr<ISoundLoader> loader);
    // The decoder of a game file; null when no loader takes it.
    std::unique_ptr<ISound> load(const std::string& name);

    // The loaders the engine uses: Vorbis first, then WAVE.
    static std::shared_ptr<CSoundLoaders> make_standard(std::shared_ptr<const CFileFactory> files);

private:
    std::shared_ptr<const CFileFactory> m_files;
    std::vector<std::shared_ptr<ISoundLoader>> m_loaders;
};

} // namespace corvane
