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
    // Memory the presenter shows itself, for a frame of width x height with rows packed
    // (stride width x 4), valid until the next call; null when frames must be handed to
    // present. A frame composed there is still handed to present, which then copies
    // nothing. What was composed there stays until the next frame.
    // False while nobody will look at a presented frame's pixels, so that a renderer
    // whose picture lives elsewhere (a GPU) need not read it back.
    virtual bool wants_pixels() const { return true; }
    virtual uint8_t* frame_memory(int width, int height) {
        (void)width;
        (void)height;
        return nullptr;
    }
};

} // namespace corvane
