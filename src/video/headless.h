// A backend without a terminal: tests script keys and inspect the grid.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace video {

// Selects the headless backend and resets grid (blanks in 0x07), cursor
// (0,0, underline), console colour (7), key script, beeps and tick source.
void headless_start();

void headless_push_key(int ascii);      // ASCII 1..255
void headless_push_extended(int scan);  // sends 0 then the scan code
void headless_push_text(std::string_view text);
std::size_t headless_pending_keys();

// Number of speaker_on calls since headless_start.
int headless_beep_count();
// The tone sounding now in hertz; 0 once speaker_off has stopped it.
int headless_tone_hertz();
// Number of times the display was brought up to date (video_present).
int headless_present_count();
int headless_leave_count();

// Replaces the tick source (default: the real clock).
void headless_set_ticks(std::function<std::uint32_t()> source);

// Row text as stored bytes (CP437), and one cell's attribute.
std::string headless_row(int row);
std::string headless_text(int row, int column, int length);
std::uint8_t headless_attr(int row, int column);

// Called when a read finds the key script empty; it may push further keys,
// which the read then takes. Without any, a note is printed and the run
// aborts, so a test cannot hang waiting for a key.
void headless_on_keys_exhausted(std::function<void()> handler);

}  // namespace video
