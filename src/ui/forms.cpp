#include "ui/forms.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "screen/field_editor.h"
#include "screen/fit_text.h"
#include "screen/frames.h"
#include "screen/primitives.h"
#include "ui/current_network.h"
#include "ui/state.h"
#include "ui/status_line.h"
#include "video/grid.h"
#include "video/keys.h"
#include "wwiv/packets/message.h"
#include "wwiv/packets/packet.h"
#include "wwiv/tree/echo_area.h"
#include "wwiv/tree/ftn_address.h"

namespace ui {

namespace {

using namespace video;
using screen::Characters;

// The form whose values are being sent, for the messages of its sending.
const Form* g_sending = nullptr;

// An unset addressee is the sysop, user 1, of the own node.
std::uint16_t sysop_user() {
    return wwiv::kSenderUser;
}

constexpr int kFileWidth = 60;

constexpr FieldKindRule kFieldKinds[] = {
    {FieldKind::user_number, 5, Characters::digits, true, sysop_user},
    {FieldKind::node_number, 5, Characters::digits, true, current_own_node},
    {FieldKind::subtype, 7, Characters::letters_and_digits, false, nullptr},
    {FieldKind::numeric_subtype, 7, Characters::digits, false, nullptr},
    {FieldKind::area_tag, static_cast<int>(wwiv::kMaxAreaTagLength), Characters::area_tag, false,
     nullptr},
    {FieldKind::name, static_cast<int>(wwiv::kMaxNetmailNameLength), Characters::any, false,
     nullptr},
    // "32767:32767/32767.32767", zone:net/node.point
    {FieldKind::ftn_address, 23, Characters::ftn_address, false, nullptr},
    {FieldKind::title, static_cast<int>(wwiv::kMaxTitleLength), Characters::any, false, nullptr},
    {FieldKind::file, kFileWidth, Characters::any, false, nullptr},
    {FieldKind::line, static_cast<int>(wwiv::kMaxSsmLength), Characters::any, false, nullptr},
};

// Tab, Enter, code 28 and Down go on; Shift-Tab and Up go back; F1 sends;
// Esc closes the form unsent.
char kExitKeys[] = {kKeyEnter,     kScanF1,   kKeyTab, kScanAltEnter,
                    kScanShiftTab, kScanDown, kScanUp, kKeyEsc};

struct Move {
    int key;
    int step;  // +1 the next field, -1 the previous one
};
constexpr Move kMoves[] = {{kKeyTab, 1},   {kKeyEnter, 1},      {kScanAltEnter, 1},
                           {kScanDown, 1}, {kScanShiftTab, -1}, {kScanUp, -1}};

constexpr const char* kSaveText = "[ F1 to Save ]";

// Where a form's parts stand, from its frame.
Rect shadow_of(const Rect& frame) {
    return {frame.top + 1, frame.bottom + 1, frame.left - 1, frame.right - 1};
}
int label_column(const Form& form) {
    return form.frame.left + 1;
}
int field_row(const Form& form, int i) {
    return form.frame.top + 1 + i;
}
int field_column(const Form& form) {
    std::size_t longest = 0;
    for (const FormField& f : form.fields)
        longest = std::max(longest, std::strlen(f.label));
    return label_column(form) + static_cast<int>(longest) + 1;
}
// The notices on opening stand on the second row inside the frame; the
// refusals of F1 on its last row (its "last line"), from the same column.
int notice_row(const Form& form) {
    return form.frame.top + 2;
}
int notice_column(const Form& form) {
    return form.frame.left + 2;
}
int last_line(const Form& form) {
    return form.frame.bottom - 1;
}
// What a line holds from the notice column to the frame.
std::size_t line_room(const Form& form) {
    return static_cast<std::size_t>(form.frame.right - notice_column(form));
}
int save_text_column(const Form& form) {
    return (form.frame.left + form.frame.right) / 2 - static_cast<int>(std::strlen(kSaveText)) / 2;
}

const FormField& field_at(const Form& form, int i) {
    return form.fields[static_cast<std::size_t>(i)];
}

int width_of(const FormField& f) {
    return field_kind_rule(f.kind).width;
}

// The digits a number field shows for a value: none for 0, which stands for
// the default.
void number_text(std::uint16_t value, char* digits, std::size_t size) {
    std::memset(digits, 0, size);
    if (value != 0)
        std::snprintf(digits, size, "%u", static_cast<unsigned>(value));
}

// The insert-mode indicator stands at the right end of the status line.
constexpr int kIndicatorRow = 24;
constexpr int kIndicatorColumn = 76;

void configure_form_editor() {
    const screen::ColourScheme& c = screen::colours;
    screen::edit_field(screen::EditExitKeys{kExitKeys});
    screen::edit_field(screen::EditReset{});
    screen::edit_field(screen::EditColours{.text = {c.field_fg, c.field_bg},
                                           .echo = {c.field_echo_fg, c.field_echo_bg}});
    screen::edit_field(screen::EditFill{.fill = {c.field_fg, c.field_bg}});
    screen::edit_field(screen::EditIndicator{
        .colours = {c.bar_fg, c.bar_bg}, .row = kIndicatorRow, .column = kIndicatorColumn});
}

// Text in the forms' label colours from (row, column), the cursor after it,
// until a key: the key.
video::Key show_notice(const std::string& text, int row, int column) {
    screen::put_text(text.c_str(), screen::kWhite, screen::kBlue, row, column);
    screen::goto_xy(row, column + static_cast<int>(text.size()));
    return video::read_key();
}

// A text field's kept text, shown as the form opens.
void kept_text_into(const std::string& kept, char* buffer) {
    std::memset(buffer, 0, kFieldRoom);
    kept.copy(buffer, kFieldRoom - 1);
}

// Draws the window; with no network current, or one the form refuses, shows
// why until a key and gives false. Otherwise the labels, the number fields
// that hold a value, and "[ F1 to Save ]".
bool draw_form(FormSession& session) {
    const Form& form = session.form();
    const screen::ColourScheme& c = screen::colours;
    configure_form_editor();
    const Rect shadow = shadow_of(form.frame);
    screen::shade_area(shadow.top, shadow.bottom, shadow.left, shadow.right, c.shadow_fg,
                       c.screen_bg, screen::kShadeDark);
    screen::draw_box(form.frame.top, form.frame.bottom, form.frame.left, form.frame.right,
                     screen::kBoxSingle, 1, c.dialog_frame_fg, screen::kBlue);
    if (!network_is_current()) {
        const std::string list = network_list_name();
        show_notice(screen::fit_text("No network in " + list + "; nothing can be sent.",
                                     line_room(form), list),
                    notice_row(form), notice_column(form));
        return false;
    }
    if (form.network_refusal != nullptr) {
        if (std::string refused = form.network_refusal(); !refused.empty()) {
            show_notice(screen::fit_text(refused, line_room(form)), notice_row(form),
                        notice_column(form));
            return false;
        }
    }
    for (std::size_t i = 0; i < form.fields.size(); ++i) {
        screen::put_text(form.fields[i].label, screen::kWhite, screen::kBlue,
                         field_row(form, static_cast<int>(i)), label_column(form));
    }
    // The addressee kept from the last message goes out unless changed, so
    // it is on the screen from the start.
    for (std::size_t i = 0; i < form.fields.size(); ++i) {
        const FormField& f = form.fields[i];
        char* buffer = session.buffer(static_cast<int>(i));
        if (f.kept_text != nullptr && !f.kept_text->empty()) {
            kept_text_into(*f.kept_text, buffer);
        } else if (f.kept != nullptr && *f.kept != 0) {
            number_text(*f.kept, buffer, kFieldRoom);
        } else {
            continue;
        }
        screen::show_field(field_row(form, static_cast<int>(i)), field_column(form), width_of(f),
                           buffer);
    }
    screen::put_text(kSaveText, screen::kLightCyan, screen::kBlue, form.frame.bottom,
                     save_text_column(form));
    return true;
}

// The largest number a field can send: WWIV's user and node numbers are
// 16 bits.
constexpr std::uint32_t kLargestNumber = 65535;

bool fits(const char* digits) {
    return digits_number(digits) <= kLargestNumber;
}

// Edits field i once; the key that ended the edit. A number field starts
// every visit showing its kept value (empty for 0), which the first digit
// typed replaces, and keeps its digits' value whatever key ended it. Digits
// too large for it stay as typed, and the kept value as it was, until F1
// refuses them. A kept text is so replaced and kept too. The first field
// step after the form opened empties the other text fields.
int edit_one_field(FormSession& session, int i) {
    if (shell_state == ShellState::form_opened) {
        session.clear_texts();
        shell_state = ShellState::left;
    }
    const Form& form = session.form();
    const FormField& f = field_at(form, i);
    char* buffer = session.buffer(i);
    const screen::Characters takes = field_kind_rule(f.kind).takes;
    int key = 0;
    if (f.kept_text != nullptr) {
        key = screen::edit_kept_value(takes, field_row(form, i), field_column(form), width_of(f),
                                      buffer);
        *f.kept_text = buffer;
    } else if (f.kept == nullptr) {
        key = screen::edit_characters(takes, field_row(form, i), field_column(form), width_of(f),
                                      buffer);
    } else {
        if (fits(buffer))
            number_text(*f.kept, buffer, kFieldRoom);
        key = screen::edit_kept_value(takes, field_row(form, i), field_column(form), width_of(f),
                                      buffer);
        if (fits(buffer))
            *f.kept = digits_value(buffer);
    }
    if (f.left != nullptr && key != kKeyEsc)
        f.left(session);
    return key;
}

int next_field(int field, int key, int count) {
    for (const Move& m : kMoves) {
        if (m.key == key)
            return (field + m.step + count) % count;
    }
    return field;
}

// The fields from `first` on and back by the key that ended each edit:
// true on F1, false on Esc.
bool edit_fields(FormSession& session, int first) {
    const int count = static_cast<int>(session.form().fields.size());
    for (int field = first;;) {
        const int key = edit_one_field(session, field);
        if (key == kScanF1)
            return true;
        if (key == kKeyEsc)
            return false;
        field = next_field(field, key, count);
    }
}

// An unset number takes its kind's default once the sysop sends.
void fill_in_unset(const Form& form) {
    for (const FormField& f : form.fields) {
        const FieldKindRule& rule = field_kind_rule(f.kind);
        if (f.kept != nullptr && *f.kept == 0 && rule.unset_value != nullptr)
            *f.kept = rule.unset_value();
    }
}

// A number field whose digits are too large to send: "Node 65541 is too
// large.", or empty.
std::string number_refusal(const FormSession& session, int i) {
    const FormField& f = field_at(session.form(), i);
    const std::string digits(session.text(i));
    if (f.kept == nullptr || fits(digits.c_str()))
        return {};
    return std::string(f.label) + " " + std::to_string(digits_number(digits.c_str())) +
           " is too large.";
}

// A text for the form's last line: one line when it fits, else two broken
// at a blank, the second shortened when still too long.
std::vector<std::string> last_line_texts(const std::string& text, std::size_t room) {
    if (text.size() <= room)
        return {text};
    std::size_t cut = text.rfind(' ', room);
    std::size_t rest = cut + 1;
    if (cut == std::string::npos || cut == 0) {
        cut = room;
        rest = room;
    }
    return {text.substr(0, cut), screen::fit_text(text.substr(rest), room)};
}

// On the form's last line, cleared first, until a key; a text too long for
// it takes the line above as well. The lines are then put back as they
// were, so the form goes on with all it holds. The key.
video::Key show_on_last_line(const Form& form, const std::string& text) {
    const std::vector<std::string> lines = last_line_texts(text, line_room(form));
    const int bottom = last_line(form);
    const int top = bottom - static_cast<int>(lines.size()) + 1;
    const int left = form.frame.left + 1;
    const int width = form.frame.right - left;
    screen::SavedRectangle under(top, bottom, left, form.frame.right - 1);
    for (int row = top; row <= bottom; ++row) {
        screen::goto_xy(row, left);
        screen::put_chars(' ', width, screen::kWhite, screen::kBlue);
    }
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        screen::put_text(lines[i].c_str(), screen::kWhite, screen::kBlue, top + static_cast<int>(i),
                         notice_column(form));
    }
    const video::Key key = show_notice(lines.back(), bottom, notice_column(form));
    under.restore();
    return key;
}

bool is_esc(const video::Key& key) {
    return key == video::ascii_key(kKeyEsc);
}

// What refused_field gives when Esc answered the refusal.
constexpr int kEscaped = -2;

// The first refusal stands on the form's last line until a key, and the
// form goes on in its field: a number too large for its field, in the
// fields' order, then the form's checks. -1 when nothing refuses, kEscaped
// when Esc answered it.
int refused_field(const FormSession& session) {
    const Form& form = session.form();
    for (int i = 0; i < static_cast<int>(form.fields.size()); ++i) {
        if (const std::string refused = number_refusal(session, i); !refused.empty())
            return is_esc(show_on_last_line(form, refused)) ? kEscaped : i;
    }
    for (const Check& check : form.checks) {
        const std::string refused = check.refusal(session);
        if (refused.empty())
            continue;
        return is_esc(show_on_last_line(form, refused)) ? kEscaped : check.field;
    }
    return -1;
}

// What the form's fields kept when it opened, put back when Esc closes it.
struct KeptValues {
    std::vector<std::uint16_t> numbers;
    std::vector<std::string> texts;
};

KeptValues kept_values(const Form& form) {
    KeptValues kept;
    for (const FormField& f : form.fields) {
        kept.numbers.push_back(f.kept != nullptr ? *f.kept : 0);
        kept.texts.push_back(f.kept_text != nullptr ? *f.kept_text : std::string());
    }
    return kept;
}

void put_back(const Form& form, const KeptValues& kept) {
    for (std::size_t i = 0; i < form.fields.size(); ++i) {
        if (form.fields[i].kept != nullptr)
            *form.fields[i].kept = kept.numbers[i];
        if (form.fields[i].kept_text != nullptr)
            *form.fields[i].kept_text = kept.texts[i];
    }
}

// The fields from `first` until F1 with values every check passes (true:
// send), or until Esc, in a field or on a refusal, which puts back what the
// form opened with, `kept` (false).
bool edit_until_sent(FormSession& session, int first, const KeptValues& kept) {
    const Form& form = session.form();
    for (;;) {
        if (!edit_fields(session, first)) {
            put_back(form, kept);
            return false;
        }
        fill_in_unset(form);
        first = refused_field(session);
        if (first == kEscaped) {
            put_back(form, kept);
            return false;
        }
        if (first < 0)
            return true;
    }
}

void show_unwritable(const std::string& name, const os::Status& why) {
    screen::new_lines(1);
    video::console_write("Unable to write " + name + ": " + why.reason() + ".");
    screen::new_lines(1);
}

void show_sent(const std::string& done, const std::string& packet_file, const std::string& name) {
    const std::size_t slash = packet_file.find_last_of("/\\");
    const std::string file =
        slash == std::string::npos ? packet_file : packet_file.substr(slash + 1);
    show_status_notice(done + ": " + file, name);
}

}  // namespace

void show_last_line(const Form& form, std::string_view text, std::string_view name) {
    const int row = last_line(form);
    const int column = notice_column(form);
    const std::size_t room = line_room(form);
    screen::put_text(std::string(room, ' ').c_str(), screen::kWhite, screen::kBlue, row, column);
    screen::put_text(screen::fit_text(text, room, name).c_str(), screen::kWhite, screen::kBlue, row,
                     column);
}

void show_kept_number(FormSession& session, int field) {
    const Form& form = session.form();
    const FormField& f = field_at(form, field);
    if (f.kept == nullptr)
        return;
    char* digits = session.buffer(field);
    number_text(*f.kept, digits, kFieldRoom);
    screen::show_field(field_row(form, field), field_column(form), width_of(f), digits);
}

const FieldKindRule& field_kind_rule(FieldKind kind) {
    for (const FieldKindRule& rule : kFieldKinds) {
        if (rule.kind == kind)
            return rule;
    }
    return kFieldKinds[0];
}

FormSession::FormSession(const Form& form) : form_(form), texts_(form.fields.size()) {
    for (auto& text : texts_)
        text.fill('\0');
}

char* FormSession::buffer(int field) {
    return texts_.at(static_cast<std::size_t>(field)).data();
}

std::string_view FormSession::text(int field) const {
    return texts_.at(static_cast<std::size_t>(field)).data();
}

void FormSession::clear_texts() {
    for (std::size_t i = 0; i < texts_.size(); ++i) {
        if (form_.fields[i].kept == nullptr && form_.fields[i].kept_text == nullptr)
            texts_[i].fill('\0');
    }
}

void run_form(const Form& form) {
    const ShellState remembered = shell_state;
    FormSession session(form);
    if (!draw_form(session))
        return;
    const KeptValues kept = kept_values(form);
    shell_state = ShellState::form_opened;
    for (int first = 0;;) {
        const bool send = edit_until_sent(session, first, kept);
        shell_state = remembered;
        if (!send)
            return;
        SendOutcome outcome;
        {
            // Also when the run ends inside the sending (end_run throws).
            struct Sending {
                explicit Sending(const Form& form) { g_sending = &form; }
                ~Sending() { g_sending = nullptr; }
            } sending(form);
            outcome = form.send(session);
        }
        if (outcome.refusal.empty() && outcome.field == kCloseForm)
            return;
        // Nothing went out: back to the fields as they were (their texts
        // were cleared at the first field step, not to be cleared again).
        shell_state = ShellState::left;
        const bool esc =
            !outcome.refusal.empty() && is_esc(show_on_last_line(form, outcome.refusal));
        if (esc || outcome.field == kCloseForm) {
            if (esc)
                put_back(form, kept);
            shell_state = remembered;
            return;
        }
        first = outcome.field;
    }
}

Rect saved_rectangle(const Form& form) {
    const Rect shadow = shadow_of(form.frame);
    if (form.saves_whole_rows)
        return {form.frame.top, shadow.bottom, 0, video::kScreenCols - 1};
    return {form.frame.top, shadow.bottom, shadow.left, form.frame.right};
}

void open_form_window(const Form& form) {
    const Rect saved = saved_rectangle(form);
    screen::SavedRectangle under(saved.top, saved.bottom, saved.left, saved.right);
    screen::show_cursor();
    run_form(form);
    under.restore();
}

std::uint32_t digits_number(const char* digits) {
    std::uint32_t value = 0;
    // Nine digits at most are read: more could not be held, and a field
    // holds fewer.
    for (const char* p = digits; *p >= '0' && *p <= '9' && p < digits + 9; ++p)
        value = value * 10 + static_cast<std::uint32_t>(*p - '0');
    return value;
}

std::uint16_t digits_value(const char* digits) {
    return static_cast<std::uint16_t>(digits_number(digits));
}

void wait_for_key() {
    video::read_key();
}

void tell_on_last_line(const std::string& text) {
    if (g_sending != nullptr) {
        show_on_last_line(*g_sending, text);
        return;
    }
    screen::new_lines(1);
    video::console_write(text);
    screen::new_lines(1);
    wait_for_key();
}

os::Result<std::string> append_all_and_tell(const std::string& name,
                                            std::span<const wwiv::OutgoingPacket> packets) {
    const os::Result<std::string> sent = wwiv::append_packets(name, packets);
    if (!sent)
        show_unwritable(sent.value, sent.status());
    return sent;
}

void finish_sending(const os::Result<std::string>& sent, bool told, const std::string& done,
                    const std::string& name) {
    if (told || !sent)
        wait_for_key();
    if (sent)
        show_sent(done, sent.value, name);
}

}  // namespace ui
