#include "ui/post_menu.h"

#include "screen/frames.h"
#include "screen/menu.h"
#include "ui/state.h"
#include "video/keys.h"

namespace ui {

void post_subtype_menu() {
    // Quit answers to 7, as the main menu's Exit does; a 3 only beeps.
    static const screen::MenuItem kItems[] = {
        {"  1. Alphanumberic subtype  ", "1Aa"},
        {"  2. Numeric subtype        ", "2Nn"},
        {"  3. Quit post              ", "7QqXx"},
    };
    static const char kExitKeys[] = {video::kKeyEsc, 0};
    int selected = 0;
    screen::run_menu(5, 17, screen::kBoxDouble, kItems, 6, kExitKeys, &selected, 0, 1);
    shell_state = ShellState::left;
}

}  // namespace ui
