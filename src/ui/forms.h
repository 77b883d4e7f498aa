// The form engine. A form is a table: its window, its fields, the checks F1
// runs and what F1 does with the values. One driver (run_form) runs every
// form: the field editor's set-up, the window, Tab and Shift-Tab, Up and
// Down, Esc, F1, the messages on the form's last line, the kept values, and
// the rectangle the main menu saves under it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "os/result.h"
#include "screen/field_editor.h"
#include "wwiv/packets/packet.h"

namespace ui {

// The kinds of field a form is made of.
enum class FieldKind {
    user_number,
    node_number,
    subtype,
    numeric_subtype,
    area_tag,
    name,
    ftn_address,
    title,
    file,
    line
};

// What a kind of field is: how many characters it holds, which it takes,
// and for a number field the value an unset one (0) has on F1.
struct FieldKindRule {
    FieldKind kind;
    int width;
    screen::Characters takes;
    bool number;                     // a 16-bit number, kept between messages
    std::uint16_t (*unset_value)();  // a number field's default; nullptr: stays 0
};
const FieldKindRule& field_kind_rule(FieldKind kind);

class FormSession;

// One field: its label and kind. A number field keeps its value in `kept`
// (dest_user, dest_node), a text field its text in `kept_text` (netmail's
// addressee), so it is there for the next message. `left` runs whenever an
// edit of the field ends other than by Esc (F1 included): it may fill in
// other fields from this one and write the form's last line.
struct FormField {
    const char* label;
    FieldKind kind;
    std::uint16_t* kept = nullptr;
    void (*left)(FormSession& session) = nullptr;
    std::string* kept_text = nullptr;
};

// A rectangle of the screen, all edges inclusive.
struct Rect {
    int top, bottom, left, right;
};

// A check F1 runs once every field has its value: the message for the
// form's last line, or none (empty); and the field the form goes on in when
// the check refuses.
struct Check {
    std::string (*refusal)(const FormSession& session);
    int field;
};

// The field of a sending's outcome when the form closes.
inline constexpr int kCloseForm = -1;

// What sending gave. Nothing (the default) when the form is done. Else the
// line for the form's last line, why nothing was sent (empty when that was
// told already), after which the form goes on in `field` with all its
// values, or closes when that is kCloseForm; Esc on the line closes it too.
struct SendOutcome {
    std::string refusal;
    int field = kCloseForm;
};

struct Form {
    // The frame; the shadow falls one row below it and one column to its
    // left, the labels stand inside it from its first row, each field after
    // the longest label, "[ F1 to Save ]" on its bottom edge.
    Rect frame;
    std::span<const FormField> fields;
    // On opening: the line refusing the current network, or empty.
    std::string (*network_refusal)();
    std::span<const Check> checks;
    // What F1 does with the values, once every check has passed.
    SendOutcome (*send)(FormSession& session);
    // The main menu saves the window with its shadow, or the whole of its
    // rows for a form whose sending writes console lines from column 0.
    bool saves_whole_rows;
    // A file named in File that cannot be read, or no memory for the text,
    // closes the form once said, as the e-mail form always did; the other
    // forms go on in File, as all do when the editor gave no text.
    bool closes_when_text_fails = false;
};

// Room for the widest field and its terminator, as the field editor wants.
inline constexpr std::size_t kFieldRoom = 81;

// What one opening of a form holds: every field's text (a number field's
// digits), all empty when the form opens.
class FormSession {
  public:
    explicit FormSession(const Form& form);

    const Form& form() const { return form_; }
    // The field's text, NUL-terminated, for the field editor to change.
    char* buffer(int field);
    std::string_view text(int field) const;
    // Empties every text field (not the numbers, nor the texts kept).
    void clear_texts();

  private:
    const Form& form_;
    std::vector<std::array<char, kFieldRoom>> texts_;
};

// Runs the form: draws it (or shows why it cannot be used on the current
// network, until a key), edits its fields until F1 with values every check
// passes, then runs form.send, going back to the fields when it refuses; Esc
// in a field, or on a refusal standing on the last line, closes it with
// nothing sent and puts the kept values back as the form found them.
// shell_state is form_opened from drawing to the first field step, and as
// found again when the form closes.
void run_form(const Form& form);

// The form's last line holds text until written again (shortened to fit,
// in `name` first when given); a refusal of F1 stands over it until a key,
// on the line cleared (and the one above when it takes two), and then gives
// it back.
void show_last_line(const Form& form, std::string_view text, std::string_view name = {});
// A number field shows its kept value again, after a `left` changed it.
void show_kept_number(FormSession& session, int field);

// What the main menu saves under the form.
Rect saved_rectangle(const Form& form);
// The main menu's way into a form: the rectangle saved, the cursor shown,
// the form run, the rectangle put back.
void open_form_window(const Form& form);

// The decimal value of a numeric field's digits (at most nine are read).
std::uint32_t digits_number(const char* digits);
// The same kept in 16 bits (70000 is 4464); the forms refuse a value above
// 65535 before it is kept.
std::uint16_t digits_value(const char* digits);

// Waits for one keystroke, so that a message written on the screen is read
// before the caller's window is restored.
void wait_for_key();

// While a form sends: text on its last line inside the frame, as its
// refusals stand, until a key; the line is then put back. Outside a form's
// sending, on a console line of its own.
void tell_on_last_line(const std::string& text);

// Publishes packets in one packet file, named `name` or the next free name
// when that was taken meanwhile: all of them, or none. The name it got (or
// was to get); when it cannot be written, tells the sysop so with the
// system's reason (no wait).
os::Result<std::string> append_all_and_tell(const std::string& name,
                                            std::span<const wwiv::OutgoingPacket> packets);
// After the append: a key is waited for when anything was told, then how it
// went (the plan's "Sent to #1 @5 on TESTNET") and the file, "Sent to #1 @5
// on TESTNET: P-0-3.NET", stand on the status line until the next key, which
// does nothing else; `name` (an addressee's, an area's) is shortened first
// when the line is too long for the row.
void finish_sending(const os::Result<std::string>& sent, bool told, const std::string& done,
                    const std::string& name = {});

}  // namespace ui
