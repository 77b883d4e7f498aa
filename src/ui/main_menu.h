// The main screen and the main menu.
#pragma once

namespace ui {

// Runs the menu until the sysop leaves; sets shell_state to `left` before returning.
void main_menu(int redraw);
// Paints the whole 80x25 main screen: backdrop, bars, centred title, status line.
void draw_main_screen(const char* title);
// " Vortelix  v0.92ß3       May 26 1994 " in code page 437.
const char* title_text();

}  // namespace ui
