// Game tests: every folder under cases/ is a small game run headless by the real engine.
//
//   run.txt          front-end options (default: --fixed-clock 10, so a script that
//                    never ends hangs the test until CTest's timeout fails it)
//   pack.txt         corvane-pack command lines, run in the game folder first
//   input.txt        scripted input, given to the engine with --input
//   expect.txt       the exact standard output (the debug log)
//   expect_err.txt   the exact standard error, when given
//   expect_files.txt paths (relative to the game folder) that must exist afterwards
//   expect_pixels.txt lines "FILE X Y RRGGBB": the pixel of a PNG written by the run
//                    (path relative to the game folder) has exactly this colour; lines
//                    starting with # are comments
//   expect_same.txt  lines "FILE FILE": two PNGs written by the run are the same picture,
//                    pixel for pixel; lines starting with # are comments
//   expect_audio.txt the run writes its sound with --audio-out; lines "FIRST LAST LEFT RIGHT":
//                    every stereo frame from FIRST to LAST (inclusive, counted from 0)
//                    holds exactly these two samples; "frames N": the file holds N
//                    frames; lines starting with # are comments
//   expect2.txt      the game runs a second time in the same folder (its saves kept), with
//                    run2.txt (default: run.txt) and input2.txt; the exact standard output
//                    of that run. The picture checks come after both runs.
// In the expected files {GAME} stands for the game folder and {ENGINE} for the engine's
// path. The game is copied to a temporary folder first, so saves never touch the tree.
//
// A game with pictures to check (expect_pixels.txt or expect_same.txt) runs once more on
// each renderer, software and GPU (--renderer gpu: an offscreen OpenGL context, Mesa's in
// CI): the logs must be the same and every PNG the runs wrote must match within 4/255 per
// channel on at least 99.5 % of the channels.
//   gpu_exceptions.txt lines "FILE REASON": pictures left out of that comparison
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>

#include "common/process.h"
#include "fs/file.h"
#include "gfx/png.h"
#include "gfx/surface.h"

namespace fs = std::filesystem;
using namespace corvane::test;

namespace {

std::vector<std::string> case_names() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(fs::path(CORVANE_TEST_DIR) / "games" / "cases"))
        if (e.is_directory()) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string substitute(std::string text, const std::string& game, const std::string& engine) {
    for (auto [key, value] : {std::pair<std::string, std::string>{"{GAME}", game}, {"{ENGINE}", engine}}) {
        for (size_t p = 0; (p = text.find(key, p)) != std::string::npos; p += value.size())
            text.replace(p, key.size(), value);
    }
    return text;
}

// Checks the captured sound against expect_audio.txt.
void check_audio(const fs::path& wav_path, const std::string& expected) {
    std::string wav = read_file(wav_path);
    ASSERT_GE(wav.size(), 44u) << "no sound was written";
    auto le = [&](size_t at, int bytes) {
        uint32_t v = 0;
        for (int i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(wav[at + i])) << (8 * i);
        return v;
    };
    ASSERT_EQ(wav.compare(0, 4, "RIFF"), 0);
    ASSERT_EQ(le(22, 2), 2u);
    ASSERT_EQ(le(24, 4), 44100u);
    ASSERT_EQ(le(34, 2), 16u);
    ASSERT_EQ(le(40, 4), wav.size() - 44);
    const size_t frames = (wav.size() - 44) / 4;
    auto sample = [&](size_t frame, int c) { return static_cast<int16_t>(le(44 + frame * 4 + c * 2, 2)); };
    std::istringstream lines(expected);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string first;
        words >> first;
        if (first == "frames") {
            size_t n = 0;
            words >> n;
            EXPECT_EQ(frames, n) << line;
            continue;
        }
        size_t from = std::stoul(first), to = 0;
        int left = 0, right = 0;
        ASSERT_TRUE(static_cast<bool>(words >> to >> left >> right)) << line;
        ASSERT_LT(to, frames) << line;
        for (size_t f = from; f <= to; ++f) {
            if (sample(f, 0) != left || sample(f, 1) != right) {
                ADD_FAILURE() << line << ": frame " << f << " is " << sample(f, 0) << " " << sample(f, 1);
                break;
            }
        }
    }
}

std::shared_ptr<corvane::CSurface> load_png(const fs::path& path) {
    auto disk = std::make_shared<corvane::CFile>();
    if (disk->open_disk(path.string())) return nullptr;
    auto picture = std::make_shared<corvane::CSurface>();
    corvane::CPng png;
    if (png.load(picture, disk)) return nullptr;
    return picture;
}

// Checks every line of expect_pixels.txt; a file is decoded once.
void check_pixels(const fs::path& game, const std::string& expectations) {
    std::map<std::string, std::shared_ptr<corvane::CSurface>> pictures;
    std::istringstream lines(expectations);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string file, colour;
        int x = -1, y = -1;
        words >> file >> x >> y >> colour;
        ASSERT_EQ(colour.size(), 6u) << "malformed line: " << line;
        auto& picture = pictures[file];
        if (!picture) {
            picture = load_png(game / file);
            ASSERT_TRUE(picture) << "no PNG picture " << file;
        }
        ASSERT_TRUE(x >= 0 && y >= 0 && x < picture->get_width() && y < picture->get_height()) << line;
        uint32_t p = picture->get_pixel(x, y);
        if (picture->get_format() == corvane::PixelFormat::Grey) p = p * 0x010101u;
        char actual[8];
        std::snprintf(actual, sizeof actual, "%06x", p & 0xFFFFFFu);
        EXPECT_EQ(actual, colour) << file << " at " << x << ", " << y;
    }
}

// Checks every line of expect_same.txt: both pictures have the same size and pixels.
void check_same(const fs::path& game, const std::string& expectations) {
    std::istringstream lines(expectations);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string a, b;
        words >> a >> b;
        auto pa = load_png(game / a), pb = load_png(game / b);
        ASSERT_TRUE(pa && pb) << "no PNG picture in: " << line;
        ASSERT_EQ(pa->get_width(), pb->get_width()) << line;
        ASSERT_EQ(pa->get_height(), pb->get_height()) << line;
        int differ = 0;
        for (int y = 0; y < pa->get_height(); ++y)
            for (int x = 0; x < pa->get_width(); ++x) differ += pa->get_pixel(x, y) != pb->get_pixel(x, y);
        EXPECT_EQ(differ, 0) << "pixels differ: " << line;
    }
}

// The game copied into tmp/game with its packs made; false (with a failure) when a pack
// could not be made.
bool prepare_game(const fs::path& source, const fs::path& game) {
    fs::copy(source, game, fs::copy_options::recursive);
    if (!fs::exists(game / "pack.txt")) return true;
    std::istringstream lines(read_file(game / "pack.txt"));
    for (std::string line; std::getline(lines, line);) {
        if (line.empty()) continue;
        std::vector<std::string> pack{std::string(CORVANE_BIN_DIR) + "/corvane-pack"};
        std::istringstream words(line);
        for (std::string w; words >> w;) pack.push_back(w);
        ProcessResult made = run_process(pack, game.string());
        EXPECT_EQ(made.exit_code, 0) << line << "\n" << made.err;
        if (made.exit_code != 0) return false;
    }
    return true;
}

std::string engine_path() { return std::string(CORVANE_BIN_DIR) + "/corvane"; }

// Runs the game in work/game with `extra` front-end options, its options and its input:
// run<n>.txt (default run.txt) and input<n>.txt, where n is "" for the first run and "2"
// for the second.
ProcessResult run_game(const fs::path& work, const std::vector<std::string>& extra, const fs::path* audio_out,
                       const std::string& n = "") {
    const fs::path game = work / "game";
    std::vector<std::string> args{engine_path(), "--headless"};
    for (const auto& e : extra) args.push_back(e);
    fs::path run_file = game / ("run" + n + ".txt");
    if (!fs::exists(run_file)) run_file = game / "run.txt";
    std::string options = fs::exists(run_file) ? read_file(run_file) : "--fixed-clock 10";
    std::istringstream words(options);
    for (std::string w; words >> w;) args.push_back(w);
    if (fs::exists(game / ("input" + n + ".txt"))) {
        args.push_back("--input");
        args.push_back((game / ("input" + n + ".txt")).string());
    }
    if (audio_out) {
        args.push_back("--audio-out");
        args.push_back(audio_out->string());
    }
    args.push_back(game.string());
    return run_process(args, work.string());
}

class GameTest : public ::testing::TestWithParam<std::string> {};

TEST_P(GameTest, LogMatches) {
    fs::path source = fs::path(CORVANE_TEST_DIR) / "games" / "cases" / GetParam();
    TempDir tmp;
    fs::path game = tmp.path() / "game";
    ASSERT_TRUE(prepare_game(source, game));
    const std::string engine = engine_path();
    const bool audio = fs::exists(game / "expect_audio.txt");
    const fs::path wav = tmp.path() / "audio.wav";
    ProcessResult r = run_game(tmp.path(), {}, audio ? &wav : nullptr);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, substitute(read_file(game / "expect.txt"), game.string(), engine));
    if (fs::exists(game / "expect_err.txt")) {
        EXPECT_EQ(r.err, substitute(read_file(game / "expect_err.txt"), game.string(), engine));
    }
    if (fs::exists(game / "expect2.txt")) {
        ProcessResult again = run_game(tmp.path(), {}, nullptr, "2");
        EXPECT_EQ(again.exit_code, 0) << "run 2";
        EXPECT_EQ(again.out, substitute(read_file(game / "expect2.txt"), game.string(), engine)) << "run 2";
    }
    if (fs::exists(game / "expect_files.txt")) {
        std::istringstream lines(read_file(game / "expect_files.txt"));
        for (std::string line; std::getline(lines, line);)
            if (!line.empty()) {
                EXPECT_TRUE(fs::exists(game / line)) << line;
            }
    }
    if (fs::exists(game / "expect_pixels.txt")) check_pixels(game, read_file(game / "expect_pixels.txt"));
    if (fs::exists(game / "expect_same.txt")) check_same(game, read_file(game / "expect_same.txt"));
    if (audio) check_audio(wav, read_file(game / "expect_audio.txt"));
}

// Every PNG under a folder, by its path relative to it.
std::map<std::string, fs::path> pngs_under(const fs::path& root) {
    std::map<std::string, fs::path> found;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file() && e.path().extension() == ".png")
            found[fs::relative(e.path(), root).string()] = e.path();
    return found;
}

TEST_P(GameTest, GpuPictureMatchesSoftware) {
    fs::path source = fs::path(CORVANE_TEST_DIR) / "games" / "cases" / GetParam();
    if (!fs::exists(source / "expect_pixels.txt") && !fs::exists(source / "expect_same.txt"))
        GTEST_SKIP() << "no pictures to compare";
    TempDir tmp;
    const fs::path sw = tmp.path() / "software", gpu = tmp.path() / "gpu";
    fs::create_directories(sw);
    fs::create_directories(gpu);
    ASSERT_TRUE(prepare_game(source, sw / "game"));
    ASSERT_TRUE(prepare_game(source, gpu / "game"));
    ProcessResult a = run_game(sw, {"--renderer", "software"}, nullptr);
    ProcessResult b = run_game(gpu, {"--renderer", "gpu"}, nullptr);
    ASSERT_EQ(a.exit_code, 0);
    ASSERT_EQ(b.exit_code, 0);
    if (fs::exists(source / "expect2.txt")) {
        ProcessResult a2 = run_game(sw, {"--renderer", "software"}, nullptr, "2");
        ProcessResult b2 = run_game(gpu, {"--renderer", "gpu"}, nullptr, "2");
        ASSERT_EQ(a2.exit_code, 0);
        ASSERT_EQ(b2.exit_code, 0);
        a.out += a2.out;
        b.out += b2.out;
    }
    if (b.err.find("corvane: renderer: gpu") == std::string::npos)
        GTEST_SKIP() << "no OpenGL 3.3 here: " << b.err.substr(0, b.err.find('\n'));
    // The logs name their own game folders.
    auto placeholder = [](std::string text, const std::string& folder) {
        for (size_t p = 0; (p = text.find(folder, p)) != std::string::npos;) text.replace(p, folder.size(), "{GAME}");
        return text;
    };
    EXPECT_EQ(placeholder(b.out, (gpu / "game").string()), placeholder(a.out, (sw / "game").string()));

    std::map<std::string, std::string> exceptions;
    if (fs::exists(source / "gpu_exceptions.txt")) {
        std::istringstream lines(read_file(source / "gpu_exceptions.txt"));
        for (std::string line; std::getline(lines, line);) {
            if (line.empty() || line[0] == '#') continue;
            const size_t blank = line.find(' ');
            exceptions[line.substr(0, blank)] = blank == std::string::npos ? "" : line.substr(blank + 1);
        }
    }
    const auto expected = pngs_under(sw / "game");
    const auto drawn = pngs_under(gpu / "game");
    for (const auto& [name, path] : expected) {
        if (exceptions.count(name)) continue;
        auto it = drawn.find(name);
        ASSERT_NE(it, drawn.end()) << "the GPU run wrote no " << name;
        auto pa = load_png(path), pb = load_png(it->second);
        ASSERT_TRUE(pa && pb) << name;
        ASSERT_EQ(pa->get_width(), pb->get_width()) << name;
        ASSERT_EQ(pa->get_height(), pb->get_height()) << name;
        ASSERT_EQ(pa->get_format(), pb->get_format()) << name;
        const int channels = pa->get_format() == corvane::PixelFormat::Grey ? 1 : 3;
        size_t total = 0, close = 0;
        int worst = 0;
        for (int y = 0; y < pa->get_height(); ++y)
            for (int x = 0; x < pa->get_width(); ++x) {
                const uint32_t p = pa->get_pixel(x, y), q = pb->get_pixel(x, y);
                for (int c = 0; c < channels; ++c) {
                    const int d = std::abs(int((p >> (8 * c)) & 255) - int((q >> (8 * c)) & 255));
                    worst = std::max(worst, d);
                    ++total;
                    close += d <= 4;
                }
            }
        EXPECT_GE(close * 1000, total * 995) << name << ": " << (total - close) << " of " << total
                                             << " channels differ by more than 4 (at most " << worst << ")";
    }
}

INSTANTIATE_TEST_SUITE_P(Games, GameTest, ::testing::ValuesIn(case_names()),
                         [](const auto& info) {
                             std::string n = info.param;
                             std::replace(n.begin(), n.end(), '-', '_');
                             return n;
                         });

} // namespace
