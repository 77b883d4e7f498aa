#include "video/colour.h"

namespace video {

namespace {

// PC colour order (blue first) against the terminal's ANSI order (red first).
constexpr short kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
// Entries of the 256-colour cube and grey ramp nearest the PC palette, so the
// colours do not follow the terminal's theme.
constexpr short kCubeOfPc[16] = {16,  19, 34, 37, 124, 127, 130, 248,
                                 240, 63, 83, 87, 203, 207, 227, 231};

constexpr int kBright = 8;
constexpr int kLightGreyBackground = 7;
constexpr std::uint8_t kBlinkBit = 0x80;

}  // namespace

short terminal_colour(int pc, ColourMode mode) {
    switch (mode) {
        case ColourMode::exact256:
            return kCubeOfPc[pc & 15];
        case ColourMode::bright16:
            return static_cast<short>(kAnsiOfPc[pc & 7] + ((pc & kBright) ? 8 : 0));
        default:
            return kAnsiOfPc[pc & 7];
    }
}

Pen pen_for(std::uint8_t attr, ColourMode mode, bool emphasised) {
    const int fg = attr & 0x0F;
    const int bg = (attr >> 4) & 0x07;
    Pen pen;
    pen.blink = (attr & kBlinkBit) != 0;
    if (mode == ColourMode::mono) {
        // Nearly everything stands on blue, so reversing every coloured
        // background made all alike. Only light grey, the background of the
        // light bars (the highlighted menu item and picker entry, the Help
        // bar), is reversed, and the field being edited; the rest is normal.
        pen.reverse = bg == kLightGreyBackground || emphasised;
        pen.bold = (fg & kBright) != 0;
        return pen;
    }
    pen.fg = terminal_colour(fg, mode);
    pen.bg = terminal_colour(bg, mode);
    pen.bold = mode == ColourMode::bold8 && (fg & kBright) != 0;
    return pen;
}

std::uint8_t shown_char(std::uint8_t ch, std::uint8_t attr, ColourMode mode) {
    const int fg = attr & 0x0F;
    const int bg = (attr >> 4) & 0x07;
    return mode == ColourMode::mono && fg == bg ? ' ' : ch;
}

}  // namespace video
