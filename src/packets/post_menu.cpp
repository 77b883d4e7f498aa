// The post subtype menu: asks for a subtype and goes no further.
#include "app/shell.h"
#include "packets/forms.h"
#include "screen/menu.h"

namespace packets {

void post_subtype_menu() {
    // Quit answers to 7, as the main menu's Exit does; a 3 only beeps.
    static const screen::MenuItem kItems[] = {
        {"  1. Alphanumberic subtype  ", "1Aa"},
        {"  2. Numeric subtype        ", "2Nn"},
        {"  3. Quit post              ", "7QqXx"},
    };
    static const char kExitKeys[] = {27, 0};
    int selected = 0;
    screen::run_menu(5, 17, 1, kItems, 6, kExitKeys, &selected, 0, 1);
    app::shell_state = 1;
}

}  // namespace packets
