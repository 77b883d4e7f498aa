// The PC's sixteen text colours as RGB, and the RGB of the rest of xterm's
// 256 colours, for reading colours back from a terminal.
#pragma once

#include <array>

namespace palette {

struct Rgb {
    int r, g, b;
};

// The standard PC text palette, by PC colour number.
inline constexpr std::array<Rgb, 16> kPc = {{{0, 0, 0},
                                             {0, 0, 170},
                                             {0, 170, 0},
                                             {0, 170, 170},
                                             {170, 0, 0},
                                             {170, 0, 170},
                                             {170, 85, 0},
                                             {170, 170, 170},
                                             {85, 85, 85},
                                             {85, 85, 255},
                                             {85, 255, 85},
                                             {85, 255, 255},
                                             {255, 85, 85},
                                             {255, 85, 255},
                                             {255, 255, 85},
                                             {255, 255, 255}}};

// PC colour order (blue before red) to terminal order (red before blue); the
// swap is its own inverse, so it takes terminal colours to PC ones as well.
inline constexpr std::array<int, 8> kPcToAnsi = {0, 4, 2, 6, 1, 5, 3, 7};

// Entries 16-255 of xterm's 256 colours: the 6x6x6 cube, then the grey ramp.
constexpr Rgb xterm_rgb(int index) {
    if (index >= 232) {
        int level = 8 + (index - 232) * 10;
        return {level, level, level};
    }
    int i = index - 16;
    auto level = [](int step) { return step == 0 ? 0 : 55 + step * 40; };
    return {level(i / 36), level((i / 6) % 6), level(i % 6)};
}

}  // namespace palette
