// What the e-mail and SSM forms share: the field editor's set-up, a table
// of fields, the loop that walks them until F1, and the messages they show.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "os/result.h"
#include "wwiv/packet_kind.h"

namespace ui {

// One field of a form: its label, where the field editor edits it, and what
// it fills in.
struct FormField {
    const char* label;
    int label_column;
    int mode;  // screen::kEditDigits or screen::kEditText
    int row;
    int column;
    int length;
    std::uint16_t* number;  // a number field's value (dest_user, dest_node)
    char* text;             // a text field's buffer ...
    std::size_t text_size;  // ... and its size, all of it cleared on opening
};

struct Rect {
    int top, bottom, left, right;
};

struct FormLayout {
    std::span<const FormField> fields;
    Rect shadow;
    Rect frame;
    int save_row;                   // "[ F1 to Save ]" stands on the frame's bottom line
    int notice_row, notice_column;  // where the no-network refusal goes
};

// The field editor set-up both forms use: their exit keys, the defaults,
// then the field, fill and indicator colours.
void configure_form_editor();

// Configures the editor and draws the window; with no network current, or
// one that is not WWIVnet, it shows the refusal, waits for a key and returns
// false, else draws the labels and the number fields that hold a value, and
// returns true.
bool open_form(const FormLayout& form);

// Edits field i once and returns the key that ended the edit. A number field
// starts every visit showing its value (empty for 0) and stores its digits
// whatever key ended it; the first field step after the form opened clears
// the text fields.
int form_field(const FormLayout& form, int i);

// Edits the fields (first, then on and back by the key that ended each edit).
// F1 gives an unset addressee its defaults (user 1 on the own node) and
// returns true; Esc returns false.
bool run_form_fields(int (*edit)(int), int count, int first = 0);

// The whole form after open_form: its fields until F1 with an addressee the
// network can reach (a refused node goes back to the Node field with all the
// form holds), true: send; or until Esc, which puts back the addressee the
// form opened with, false: nothing is sent.
bool run_form(const FormLayout& form, int (*edit)(int));

// Where a form goes back to when its addressee's node was refused.
inline constexpr int kNodeField = 1;

// The decimal value of a numeric field, kept in 16 bits (70000 is 4464).
std::uint16_t digits_value(const char* digits);

// Waits for one keystroke (both bytes of an extended key), so that a message
// written on the screen is read before the caller's window is restored.
void wait_for_key();
// Tells the sysop the packet could not be written to the file name, and the
// system's reason (no wait).
void show_unwritable(const std::string& name, const os::Status& why);
// Once a packet is in its file: what went where, e.g. "Sent to #1 @5 on
// TESTNET: P-0-3.NET", on the status line until the next key.
void show_sent(const wwiv::PacketKind& kind, const wwiv::MessageValues& values,
               const std::string& packet_file);

}  // namespace ui
