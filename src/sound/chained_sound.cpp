// The intro-and-loop continuation shared by the decoders.
#include "fs/file.h"
#include "fs/file_name.h"
#include "sound/sound.h"

namespace corvane {

std::string continuation_name(const std::string& name) {
    // For a stem "town_a", the result keeps the directory and extension and has the stem "town_b".
    CFileName path(name, '\\');
    std::string stem = path.stem();
    // Names may also use '/'; only the part after the last one is the stem.
    std::string dir = path.directory_with_separator();
    size_t slash = stem.rfind('/');
    if (slash != std::string::npos) {
        dir += stem.substr(0, slash + 1);
        stem.erase(0, slash + 1);
    }
    // Stems shorter than two characters, or not ending in "_a", give an empty name, which
    // open_continuation takes to mean there is no partner.
    if (stem.size() < 2 || stem.compare(stem.size() - 2, 2, "_a") != 0) return {};
    std::string ext = path.extension();
    std::string out = dir + stem.substr(0, stem.size() - 2) + "_b";
    // The dot is added only when there is an extension, so a name without one gets no trailing
    // dot.
    if (!ext.empty()) out += "." + ext;
    return out;
}

// The state is cleared first, so a failed open leaves the decoder closed and read returns -1. The
// file is kept only on success, because open_continuation needs its name and clones it.
bool CChainedSound::open(std::shared_ptr<CFile> file) {
    m_stream.reset();
    m_file.reset();
    m_continuation_length = -1;
    m_continuation_tried = false;
    if (!file) return true;
    auto stream = make_stream();
    if (stream->open(*file)) return true;
    m_file = std::move(file);
    m_stream = std::move(stream);
    return false;
}

std::unique_ptr<IPcmStream> CChainedSound::open_continuation(std::shared_ptr<CFile>& file) const {
    if (!m_file || !m_stream) return nullptr;
    std::string name = continuation_name(m_file->name());
    if (name.empty()) return nullptr;
    // The clone gives the partner its own file object; the out parameter hands it back so read can
    // keep it alive beside the new stream.
    file = m_file->clone();
    if (!file || file->open(name.c_str())) return nullptr;
    auto stream = make_stream();
    if (stream->open(*file)) return nullptr;
    // A partner in another format is rejected, so read never switches to samples that the mixer
    // would interpret differently.
    if (stream->rate() != m_stream->rate() || stream->bits() != m_stream->bits() ||
        stream->channels() != m_stream->channels())
        return nullptr;
    return stream;
}

int CChainedSound::get_continuation_length() {
    // -1 means not yet measured. The partner is opened only to take its length, and that stream is
    // then dropped; the result, 0 when there is no partner, is cached.
    if (m_continuation_length < 0) {
        std::shared_ptr<CFile> file;
        auto stream = open_continuation(file);
        m_continuation_length = stream ? stream->length() : 0;
    }
    return m_continuation_length;
}

int CChainedSound::read(void* buffer, int count) {
    if (!m_stream) return -1;
    auto* out = static_cast<uint8_t*>(buffer);
    int done = 0;
    // Fills `count` bytes across the switch, so a single call can return the tail of "_a" followed
    // by the head of "_b".
    while (done < count) {
        int n = m_stream->read(out + done, count - done);
        if (n > 0) {
            done += n;
            continue;
        }
        // The partner is looked for once per file end; after a failed lookup, every later read
        // returns only what was gathered, which is 0 at the end.
        if (m_continuation_tried) break;
        m_continuation_tried = true;
        std::shared_ptr<CFile> file;
        auto next = open_continuation(file);
        if (!next) break;
        // From here on this decoder is the "_b" file, which has no partner of its own
        // unless its stem also ends in "_a".
        m_stream = std::move(next);
        m_file = std::move(file);
        m_continuation_length = -1;
        m_continuation_tried = false;
    }
    return done;
}

void CChainedSound::rewind() {
    // m_continuation_tried is not reset here, so after a failed lookup a rewound "_a" file does
    // not look for its partner again.
    if (m_stream) m_stream->rewind();
}

} // namespace corvane
