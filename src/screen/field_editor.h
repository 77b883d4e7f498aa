// The single-line field editor; its settings are module-level.
#pragma once

#include <span>

namespace screen {

// Which characters a field takes: any from 32 to 255, the digits, and those
// a form's other kinds of field need. An area tag takes printable ASCII but
// the blank, '/' and '\', its letters made upper case as they are typed.
enum class Characters { any, digits, letters_and_digits, ftn_address, area_tag };

// The exit-key table's slots. An exit key ends an edit only as the kind of
// key it is: Backspace, Tab, Enter and Esc as ASCII keys, every other code as
// an extended key. So a typed ';', 'H' or 'P' never acts as F1, Up or Down;
// refused, it beeps.
inline constexpr int kExitKeySlots = 18;

// A foreground and a background colour.
struct FieldColours {
    int fg = 0;
    int bg = 0;
};

// edit_field's settings, one group a call; each holds until it is set again.
// Until the first EditReset every setting is 0.

// The defaults (text 7 on 0, echo 15 on 0, fill 2 on 0, the indicator 14 on
// 0 at row 24, column 70) and Enter in the last exit slot; the exit keys
// before it stay as they are.
struct EditReset {};
// The text's colours, and those of a character just inserted.
struct EditColours {
    FieldColours text;
    FieldColours echo;
};
// The colours of the underscores that mark a field's empty cells.
struct EditFill {
    FieldColours fill;
};
// The insert-mode indicator's colours and place.
struct EditIndicator {
    FieldColours colours;
    int row = 0;
    int column = 0;
};
// The keys that end an edit, into the exit slots from the first (at most
// kExitKeySlots); the slots after them, the last one kept, are emptied.
struct EditExitKeys {
    std::span<const char> keys;
};
// Zeros over a buffer's bytes.
struct EditClear {
    std::span<char> bytes;
};
// One edit of the text in `buffer` (at least length + 1 bytes, zeros after
// the text), shown in `length` cells from (row, column), taking `takes`.
struct FieldEdit {
    int row = 0;
    int column = 0;
    int length = 0;
    char* buffer = nullptr;
    Characters takes = Characters::any;
};

// Every call also empties the exit slot before the last, so a key put there
// never ends an edit.
void edit_field(const EditReset&);
void edit_field(const EditColours& colours);
void edit_field(const EditFill& fill);
void edit_field(const EditIndicator& indicator);
void edit_field(const EditExitKeys& exit_keys);
void edit_field(const EditClear& clear);
// The key that ended the edit: its ASCII code or extended scan code.
unsigned char edit_field(const FieldEdit& edit);

// The edit of a FieldEdit.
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
