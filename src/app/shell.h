// Start-up, the main menu and the shared word the forms use while open.
#pragma once

#include <cstdint>

namespace app {

// 0 the main loop goes on; 1 the sysop has left (in a form: its text fields
// are cleared); 2 a form has just opened and its fields are still to clear.
using ShellState = std::int16_t;
extern ShellState shell_state;

// The whole program: start-up, the main menu until the sysop leaves, the
// farewell screen. Returns the exit code (0).
int run_program();

void main_menu(int redraw);
void draw_main_screen(const char* title);

// " Vortelix  v0.92ß3       May 26 1994 " in code page 437.
const char* title_text();

// 1 when cancelled with Esc, 0 after Enter.
int choose_network();

void run_network_processors();
void run_network1(std::int16_t i, std::int16_t restore);
void run_network2(std::int16_t i, std::int16_t restore);

}  // namespace app
