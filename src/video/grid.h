// The 80x25 text screen as a grid of cells (code page 437 byte + attribute),
// the cursor, the keyboard, the speaker, the tick count and the direct console.
// The grid is the only truth about what is on the screen; a backend (terminal
// or headless) shows it and supplies keys.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "video/keys.h"

namespace video {

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenCols = 80;

// The PC's interval timer input clock: the speaker's tones are divisors of
// it, and the BIOS tick is 65,536 of its periods.
inline constexpr int kTimerClockHz = 1193182;

// Cursor shapes as the video BIOS takes them (start line << 8 | end line).
inline constexpr std::uint16_t kCursorUnderline = 0x0607;
inline constexpr std::uint16_t kCursorHidden = 0x0F00;

struct Cell {
    std::uint8_t ch = ' ';
    std::uint8_t attr = 0x07;
};

// --- the grid ----------------------------------------------------------------
// Positions outside the grid are clamped for the cursor and dropped for writes.
void video_set_cursor(int row, int column);
void video_get_cursor(int& row, int& column);
void video_set_cursor_shape(std::uint16_t shape);
std::uint16_t video_cursor_shape();
bool video_cursor_visible();  // a start line after the end line hides it

// Writes count copies from (row, column) to the right, never past column 79.
void video_write(int row, int column, std::uint8_t ch, std::uint8_t attr, int count = 1);
Cell video_read(int row, int column);
void video_fill(std::uint8_t ch, std::uint8_t attr);  // whole screen
// Scrolls rows 0..24 up one line, blanking row 24 with attr.
void video_scroll_up(std::uint8_t attr);
// True once anything has been drawn: the screen is "up" from then on.
bool video_touched();
// The field being edited: length cells of a row from column on (length 0:
// none). Beside the grid, like the cursor: it changes no cell, and only a
// terminal without colours shows it (in reverse).
void video_set_emphasis(int row, int column, int length);
bool video_emphasised(int row, int column);

// --- direct console output ------------------------------------------------------
// Before anything is drawn, console output goes to standard error (in colour
// when that is a terminal); afterwards it is written into the grid at the
// cursor: "\n" one row down, "\r" to column 0, scrolling at the bottom.
void console_set_text_colour(int colour);
int console_text_colour();
void console_write(std::string_view text);

// --- keyboard ------------------------------------------------------------------
// One DOS-style keyboard read: 1..255 for an ASCII key, or 0, after which the
// next read gives the extended scan code. Brings the display up to date first.
int read_key_byte();
// The same keystroke as one event: both reads of an extended key. Everything
// above this layer reads keys so.
Key read_key();
// Runs action once, when the next key arrives and before it is handed on: a
// report that stands until the sysop's next key is taken away so. What the
// key does then: it is handed on as usual, or, for a notice that key only
// takes away, dropped (both reads of an extended key) and the key after it
// read instead. A later call replaces an action still waiting; nullptr
// cancels it.
enum class NextKey { handed_on, dropped };
void at_next_key(void (*action)(), NextKey key = NextKey::handed_on);

// --- speaker and clock ------------------------------------------------------------
void speaker_on(int hertz);
void speaker_off();
// Timer ticks since local midnight, 1,193,182 / 65,536 per second.
std::uint32_t bios_ticks();
// Sleeps until the tick count may have reached target: on the real clock
// until that tick begins (at most a second), on another tick source a
// moment, so a wait that reads the count again costs no processor time.
void sleep_towards_tick(std::uint32_t target);

// --- life cycle -------------------------------------------------------------------
// A run that cannot go on is not ended where that is found: one of these is
// thrown, and the top of the program ends it with its own exit code and
// message (program_exit and program_fail are called only there).
//
// No terminal to read keys from (none, or of an unknown type), or it went away.
struct NoTerminal {
    std::string why;
};
// The sysop asked to quit where the screen cannot be shown (Esc on the
// terminal's "Please enlarge" notice).
struct QuitAsked {};

// Brings the display up to date with the grid (the terminal backend batches).
void video_present();
// Hands the terminal to a child program and takes it back, repainting the grid.
void screen_leave();
void screen_resume();
// Ends the program: the terminal is left as found, with the last screen
// readable on it, then stdout_text (if any) is printed and the process exits.
[[noreturn]] void program_exit(int code, std::string_view stdout_text = {});
// Ends the program on an error that leaves nothing worth reading on the
// screen: the full screen is left for good and not written again, so the
// terminal is as the shell had it, and then stderr_text is written to
// standard error, as any program reports its error.
[[noreturn]] void program_fail(int code, std::string_view stderr_text);

// Called by a backend when the sysop asks to quit: throws QuitAsked.
[[noreturn]] void request_quit();

}  // namespace video
