#include "app/config.h"
#include "app/network.h"
#include "app/shell.h"
#include "packets/forms.h"
#include "screen/primitives.h"

namespace app {

ShellState shell_state = 0;

namespace {

void farewell_screen() {
    screen::clear_screen(15, 0);
    screen::goto_xy(2, 0);
    screen::put_chars(' ', 80, 7, 1);
    screen::put_text("Thank you for using Vortelix", 15, 1, 2, 21);
    screen::show_cursor();
}

}  // namespace

int run_program() {
    shell_state = 0;
    screen::set_default_colours();
    network_table.records = nullptr;
    packets::dest_user = 0;
    packets::dest_node = 0;
    // Ends the program itself on a missing file; nothing is drawn before it.
    load_configuration();
    select_network(0);
    screen::hide_cursor();
    while (shell_state == 0) {
        main_menu(1);
    }
    farewell_screen();
    return 0;
}

}  // namespace app
