#pragma once
// Where a finished frame goes: the window backend shows it, the headless backend keeps it
// in a memory frame buffer. Pixels are 32-bit B, G, R, A in memory order.
#include <cstdint>

namespace corvane {

class IPresenter {
public:
    virtual ~IPresenter() = default;
    // `stride` is the distance between rows in bytes.
    virtual void present(const uint8_t* bgra, int width, int height, int stride) = 0;
};

} // namespace corvane
