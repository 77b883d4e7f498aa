// The light-bar menu.
#pragma once

#include <span>
#include <string_view>

#include "screen/frames.h"

namespace screen {

struct MenuItem {
    const char* label;
    const char* hotkeys;  // every character that moves the bar here, both cases listed
};

// Where a menu stands and what ends it. The labels are drawn as they are, so
// callers fill them out with blanks to one width.
struct MenuSettings {
    int top = 0;   // row of the first label
    int left = 0;  // column of every label
    std::span<const MenuItem> items;
    int box_style = kBoxDouble;  // 0: neither frame nor shadow
    // Codes that end the menu besides Enter: Esc, or the scan code of an
    // extended key the menu does not handle itself.
    std::string_view exit_keys;
    bool side_exit = false;  // Left and Right end the menu instead of moving the bar
    bool shadow = true;      // under the frame, down and to the left
};

// The key that ended the menu; `selected`, when given, gets the number
// (from 1) of the item highlighted then. Every call starts on item 1.
int run_menu(const MenuSettings& menu, int* selected);

}  // namespace screen
