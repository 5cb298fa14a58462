// Sound files: WAVE or Ogg Vorbis (the first byte chooses), opened, read to the end in
// pieces of varying size, rewound and read again; no read may deliver more than asked.
#include "fuzz_common.h"

#include <vector>

#include "sound/sound.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    std::unique_ptr<ISound> sound;
    if (data[0] & 1) sound = std::make_unique<CVorbis>();
    else sound = std::make_unique<CWave>();
    const int piece = 1 + (data[1] & 0x7F) * 97;
    auto file = std::make_shared<fuzz::CMemoryFile>(std::string(reinterpret_cast<const char*>(data + 2), size - 2));
    if (sound->open(file)) return 0;
    fuzz::check(sound->get_channels() == 1 || sound->get_channels() == 2, "an opened sound of another channel count");
    fuzz::check(sound->get_bits() == 8 || sound->get_bits() == 16, "an opened sound of another depth");
    fuzz::check(sound->get_length() >= 0, "a negative length");
    std::vector<uint8_t> buffer(static_cast<size_t>(piece));
    for (int pass = 0; pass < 2; ++pass) {
        int64_t total = 0;
        // A bound on the work: a small file cannot hold more than a few megabytes of PCM.
        while (total < (int64_t(8) << 20)) {
            const int n = sound->read(buffer.data(), piece);
            fuzz::check(n <= piece, "a read delivered more than asked");
            if (n <= 0) break;
            total += n;
        }
        sound->rewind();
    }
    return 0;
}
