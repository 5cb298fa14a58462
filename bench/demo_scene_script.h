#pragma once
// The script of the demo's busiest scene, for the benchmarks that play it: the tags as
// games/demo/main.iet writes them, then the background replaced under them for ever with
// a transition.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace corvane::bench {

// The busiest scene's tags, as games/demo/main.iet writes them.
inline const char* const kScene = R"([lyc id=0 file=image/bg_day.png]
[lyc id=10 file=image/crow_black.png]
[lyprop id=10 left=40 top=40]
[lyc id=11 file=image/crow_blue.png]
[lyprop id=11 left=790 top=40]
[lyc id=12 file=image/crow_red.png]
[lyprop id=12 left=415 top=40]
[var name=i data=0]
[loop estimate=$i<40]
[lyc id=$'30.'+i file=image/star.png]
[lyprop id=$'30.'+i left=$40+(i%20)*60 top=$12+(i/20)*26]
[lytween id=$'30.'+i param=alpha from=255 to=40 time=700 yoyo=-1 delay=$(i*53)%700]
[var name=i data=$i+1]
[/loop]
[lyc id=20 file=image/window.png]
[lyprop id=20 left=20 top=490 alpha=200]
)";

// Shows the scene, then keeps replacing the background under it with `transition`.
inline std::string make_script(const std::string& transition) {
    return std::string(kScene) + "[flip]\n*again\n[lyc id=0 file=image/bg_night.png]\n" + transition +
           "\n[lyc id=0 file=image/bg_day.png]\n" + transition + "\n[jump label=again]\n";
}

// A game folder of its own for the scene, with the demo's pictures linked in (drawn first
// when missing) and `script` as its boot script; the current folder while it lives.
class CDemoSceneFolder {
public:
    CDemoSceneFolder(const std::string& name, const std::string& script) {
        namespace fs = std::filesystem;
        const fs::path source = CORVANE_SOURCE_DIR;
        const fs::path images = source / "games" / "demo" / "image";
        const std::string command = "\"" + (source / "scripts" / "demo_art.sh").string() + "\"";
        if (!fs::exists(images / ".done") && std::system(command.c_str()) != 0) return;
        m_dir = fs::temp_directory_path() / ("corvane-bench-" + name + "-" + std::to_string(getpid()));
        fs::create_directories(m_dir);
        fs::create_directory_symlink(images, m_dir / "image");
        std::ofstream(m_dir / "main.iet") << script;
        m_old = fs::current_path();
        fs::current_path(m_dir);
    }
    ~CDemoSceneFolder() {
        if (m_dir.empty()) return;
        std::filesystem::current_path(m_old);
        std::filesystem::remove_all(m_dir);
    }
    CDemoSceneFolder(const CDemoSceneFolder&) = delete;
    CDemoSceneFolder& operator=(const CDemoSceneFolder&) = delete;
    // False when the demo's pictures could not be drawn.
    bool ready() const { return !m_dir.empty(); }

private:
    std::filesystem::path m_dir;
    std::filesystem::path m_old;
};

} // namespace corvane::bench
