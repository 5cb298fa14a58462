#pragma once
// Where the logical screen lands in the window, as the stage computed it: what input
// mapping needs to turn client pixels back into logical ones.
namespace corvane {

struct CScreenLayout {
    float input_scale = 1.0f;  // logical pixels per client pixel
    float offset_x = 0.0f;     // client pixels left of the picture
    float offset_y = 0.0f;     // client pixels above the picture
};

} // namespace corvane
