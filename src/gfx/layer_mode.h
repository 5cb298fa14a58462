#pragma once
// How a layer's picture is combined with what lies under it (`layermode`). The numbers
// are what scripts read back from get_layer_info.
namespace corvane {

enum class LayerMode : int {
    Normal = 0,
    Add = 1,
    Multiply = 2,
    ColorKey = 3,
    Screen = 4,
};

} // namespace corvane
