// The single-line field editor; its settings are module-level.
#pragma once

namespace screen {

// The modes of edit_field: its settings, and the two kinds of edit.
inline constexpr int kEditReset = 0;      // defaults; Enter into exit slot 17
inline constexpr int kEditColours = 1;    // a, b text colours; c, d echo colours
inline constexpr int kEditFill = 2;       // a, b fill colours
inline constexpr int kEditIndicator = 3;  // a, b colours; c row, d column
inline constexpr int kEditText = 6;       // a row, b column, d length: any of 32..255
inline constexpr int kEditDigits = 7;     // as kEditText, digits only
inline constexpr int kEditClear = 8;      // a bytes of buffer to 0
inline constexpr int kEditExitKeys = 9;   // a keys of buffer into the exit table
// An exit key ends an edit only as the kind of key it is: Backspace, Tab,
// Enter and Esc as ASCII keys, every other code as an extended key. So a
// typed ';', 'H' or 'P' never acts as F1, Up or Down; refused, it beeps.
inline constexpr int kExitKeySlots = 18;

unsigned char edit_field(int mode, int a, int b, int c, int d, char* buffer);

// Which characters a field takes: mode 6 any from 32 to 255, mode 7 the
// digits, and those a form's other kinds of field need. An area tag takes
// printable ASCII but the blank, '/' and '\', its letters made upper case as
// they are typed.
enum class Characters { any, digits, letters_and_digits, ftn_address, area_tag };

// An edit as modes 6 and 7 make one (row, start column, maximum length,
// buffer), of a field that takes `takes`; the key that ended it.
unsigned char edit_characters(Characters takes, int row, int column, int length, char* buffer);

// The same edit of a field that shows a kept value: the first character
// typed replaces the whole value, as if it were selected, unless an editing
// key (Home, End, Left, Right, Del, Backspace, Ins) came first; those edit
// the value shown as in any edit.
unsigned char edit_kept_value(Characters takes, int row, int column, int length, char* buffer);

// Draws a field as an edit of it starts (fill underscores, then the text, in
// the editor's colours) without editing it, so a form can show a value before
// its field is entered.
void show_field(int row, int column, int length, const char* text);

}  // namespace screen
