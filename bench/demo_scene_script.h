#pragma once
// The script of the demo's busiest scene, for the benchmarks that play it: the tags as
// games/demo/main.iet writes them, then the background replaced under them for ever with
// a transition.
#include <string>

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

} // namespace corvane::bench
