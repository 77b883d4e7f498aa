// The one mapping from a PC text attribute to what a terminal can show.
#pragma once

#include <cstdint>

namespace video {

enum class ColourMode {
    mono,      // no colours: reverse for the light bars and the field being edited, bold for
               // the bright half
    bold8,     // eight colours, bold for the bright foregrounds
    bright16,  // sixteen colours
    exact256,  // the 256-colour palette's entries nearest the PC's, whatever the theme
};

// A terminal's rendition of one attribute. Colours are the terminal's
// numbers; -1 is its default colour (mono only).
struct Pen {
    // Small, as the screen writer keeps one for every cell of every trial.
    std::int16_t fg = -1;
    std::int16_t bg = -1;
    bool bold = false;
    bool blink = false;
    bool reverse = false;
    bool operator==(const Pen&) const = default;
};

// The terminal colour a PC colour (0..15) becomes in a colour mode.
short terminal_colour(int pc, ColourMode mode);

// attr is background * 16 + foreground; bit 7 blinks. emphasised: the cell
// is in the field being edited (video_emphasised), whose colours are those
// of the labels around it, so only a terminal without colours needs it.
Pen pen_for(std::uint8_t attr, ColourMode mode, bool emphasised);

// The character a cell shows. Where its foreground is its background (a drop
// shadow's black on black) a colour terminal shows only that colour; one
// without colours would show the glyph itself (a row of π under the
// picker's shadow), so there it is a blank, as the shadow reads on both.
std::uint8_t shown_char(std::uint8_t ch, std::uint8_t attr, ColourMode mode);

}  // namespace video
