// Watches the headless screen while the program runs: the grid is copied
// each time the program waits for a key, and an action can be run at that
// moment (to stand in for a child program that wrote on the screen).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "video/grid.h"

namespace probe {

struct Screen {
    std::vector<video::Cell> cells;  // 25 x 80, row by row
    int row = 0;
    int column = 0;
    bool cursor_visible = false;
    int beeps = 0;
    bool taken = false;

    std::string text(int row, int column, int length) const;
    std::string row_text(int row) const { return text(row, 0, video::kScreenCols); }
    std::uint8_t ch(int row, int column) const;
    std::uint8_t attr(int row, int column) const;
};

// headless_start with a fast tick source (a beep costs no real time) and the
// key-read watch installed. Tests push keys with the headless_push_* calls.
void start();

// The number of key bytes pushed so far: screen_at(mark()) is the screen
// at the moment the program reads the next key pushed after this call.
std::size_t mark();
const Screen& screen_at(std::size_t mark);

// Runs action just before the key at the mark is read.
void at(std::size_t mark, std::function<void()> action);

// The grid as it stands.
Screen now();

// A refusal standing on a form's last line (from `column` to the frame at
// `right`), with the line above when it took that as well (blank in the
// labels' column, column - 1): the lines joined by a blank, trailing blanks
// dropped.
std::string last_line_refusal(const Screen& screen, int last_line, int column, int right = 75);

// Cells that differ between two screens, as "row,col" texts (for messages).
std::vector<std::string> differences(const Screen& a, const Screen& b, int top, int bottom,
                                     int left, int right);

}  // namespace probe
