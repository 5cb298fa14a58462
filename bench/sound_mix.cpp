// Mixing sixteen streaming Ogg Vorbis channels with fades, as the engine does each
// frame: the tweens move the fade factors, the players refill their halves (decoding
// included) and the mixer adds one 60 Hz frame of output. The "audio_s" counter is
// seconds of sound made per second of processor time: the share of one core that real
// time costs is its inverse (a target of under 2 % means a rate above 50).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "fs/file_factory.h"
#include "sound/sound_manager.h"
#include "tween/tween_registry.h"

namespace corvane::test {
std::string vorbis_file(int channels, int rate, int frames, double hz);
}

using namespace corvane;

namespace {

void BM_Mix16VorbisStreamsWithFades(benchmark::State& state) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("corvane-bench-sound-" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::vector<std::string> names;
    for (int i = 0; i < 16; ++i) {
        std::string file = "s";
        file += std::to_string(i);
        file += ".ogg";
        names.push_back((dir / file).string());
        std::ofstream(names.back(), std::ios::binary) << test::vorbis_file(2, 44100, 44100 * 3, 220.0 + 30 * i);
    }
    auto mixer = std::make_shared<CMixer>();
    auto tweens = std::make_shared<CTweenRegistry>();
    CSoundManager manager(std::make_shared<CSoundPlayerFactory>(mixer),
                          CSoundLoaders::make_standard(std::make_shared<CFileFactory>()), tweens);
    std::vector<int32_t> ids;
    for (const auto& name : names) {
        ids.push_back(manager.create(name, false));
        manager.play(ids.back(), 500, true);
    }
    constexpr size_t kFrame = 735; // 44100 / 60
    std::vector<int16_t> out(kFrame * 2);
    uint32_t now = 1000;
    size_t frame = 0;
    for (auto _ : state) {
        // Every channel fades somewhere new now and then, so tweens always run.
        if (frame % 30 == 0)
            for (size_t i = 0; i < ids.size(); ++i)
                manager.set_factor(ids[i], CSoundManager::kGain, static_cast<int32_t>((frame / 30 + i) % 2 ? 300 : 1000), 400);
        tweens->advance(now);
        manager.update();
        mixer->mix(out.data(), kFrame);
        benchmark::DoNotOptimize(out.data());
        now += 16;
        ++frame;
    }
    state.counters["audio_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kFrame / 44100.0, benchmark::Counter::kIsRate);
    manager.clear();
    fs::remove_all(dir);
}
BENCHMARK(BM_Mix16VorbisStreamsWithFades)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

} // namespace
