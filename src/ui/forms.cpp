#include "ui/forms.h"

#include <cstdio>
#include <cstring>

#include "screen/field_editor.h"
#include "screen/frames.h"
#include "screen/primitives.h"
#include "ui/addressee_checks.h"
#include "ui/current_network.h"
#include "ui/state.h"
#include "ui/status_line.h"
#include "video/grid.h"
#include "video/keys.h"

namespace ui {

namespace {

using namespace video;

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

// An unset addressee is the sysop, user 1, of the own node.
constexpr std::uint16_t kDefaultUser = 1;

constexpr const char* kNoNetworkText = "No network in NETWORKS.DAT; nothing can be sent.";

// Room for five digits and a terminator, all zero at the start of every visit.
char number_scratch[10] = {};

// The digits a number field shows for a value: none for 0, which stands for
// the default.
void number_text(std::uint16_t value, char* digits, std::size_t size) {
    std::memset(digits, 0, size);
    if (value != 0)
        std::snprintf(digits, size, "%u", static_cast<unsigned>(value));
}

int next_form_field(int field, int key, int count) {
    for (const Move& m : kMoves) {
        if (m.key == key)
            return (field + m.step + count) % count;
    }
    return field;
}

void show_no_network(int row, int column) {
    screen::put_text(kNoNetworkText, screen::kWhite, screen::kBlue, row, column);
    screen::goto_xy(row, column + static_cast<int>(std::strlen(kNoNetworkText)));
    wait_for_key();
}

}  // namespace

void configure_form_editor() {
    const screen::ColourScheme& c = screen::colours;
    screen::edit_field(screen::kEditExitKeys, static_cast<int>(sizeof kExitKeys), 0, 0, 0,
                       kExitKeys);
    screen::edit_field(screen::kEditReset, 0, 0, 0, 0, nullptr);
    screen::edit_field(screen::kEditColours, c.field_fg, c.field_bg, c.field_echo_fg,
                       c.field_echo_bg, nullptr);
    screen::edit_field(screen::kEditFill, c.field_fg, c.field_bg, 0, 0, nullptr);
    screen::edit_field(screen::kEditIndicator, c.bar_fg, c.bar_bg, 24, 76, nullptr);
}

bool open_form(const FormLayout& form) {
    const screen::ColourScheme& c = screen::colours;
    configure_form_editor();
    screen::shade_area(form.shadow.top, form.shadow.bottom, form.shadow.left, form.shadow.right,
                       c.shadow_fg, c.screen_bg, screen::kShadeDark);
    screen::draw_box(form.frame.top, form.frame.bottom, form.frame.left, form.frame.right,
                     screen::kBoxSingle, 1, c.dialog_frame_fg, screen::kBlue);
    if (!network_is_current()) {
        show_no_network(form.notice_row, form.notice_column);
        return false;
    }
    // Nothing this tool writes can travel on any other kind of network.
    if (std::string refused = network_refusal(); !refused.empty()) {
        show_notice(refused, form.notice_row, form.notice_column);
        return false;
    }
    for (const FormField& f : form.fields)
        screen::put_text(f.label, screen::kWhite, screen::kBlue, f.row, f.label_column);
    // The addressee kept from the last message goes out unless changed, so
    // it is on the screen from the start.
    for (const FormField& f : form.fields) {
        if (f.number == nullptr || *f.number == 0)
            continue;
        number_text(*f.number, number_scratch, sizeof number_scratch);
        screen::show_field(f.row, f.column, f.length, number_scratch);
    }
    screen::put_text("[ F1 to Save ]", screen::kLightCyan, screen::kBlue, form.save_row, 33);
    return true;
}

int form_field(const FormLayout& form, int i) {
    if (shell_state == ShellState::form_opened) {
        for (const FormField& f : form.fields) {
            if (f.text != nullptr)
                std::memset(f.text, 0, f.text_size);
        }
        shell_state = ShellState::left;
    }
    const FormField& f = form.fields[static_cast<std::size_t>(i)];
    number_text(f.number != nullptr ? *f.number : 0, number_scratch, sizeof number_scratch);
    char* buffer = f.number != nullptr ? number_scratch : f.text;
    int key = screen::edit_field(f.mode, f.row, f.column, 0, f.length, buffer);
    if (f.number != nullptr)
        *f.number = digits_value(number_scratch);
    return key;
}

std::uint16_t digits_value(const char* digits) {
    std::uint32_t value = 0;
    for (const char* p = digits; *p >= '0' && *p <= '9'; ++p)
        value = value * 10 + static_cast<std::uint32_t>(*p - '0');
    return static_cast<std::uint16_t>(value);
}

bool run_form_fields(int (*edit)(int), int count, int first) {
    int field = first;
    for (;;) {
        int key = edit(field);
        if (key == kScanF1)
            break;
        if (key == kKeyEsc)
            return false;
        field = next_form_field(field, key, count);
    }
    if (dest_user == 0)
        dest_user = kDefaultUser;
    if (dest_node == 0)
        dest_node = current_own_node();
    return true;
}

bool run_form(const FormLayout& form, int (*edit)(int)) {
    // Each field step stores its number, so a closed form puts back the
    // addressee it found.
    const std::uint16_t kept_user = dest_user;
    const std::uint16_t kept_node = dest_node;
    const int count = static_cast<int>(form.fields.size());
    for (int first = 0;; first = kNodeField) {
        if (!run_form_fields(edit, count, first)) {
            dest_user = kept_user;
            dest_node = kept_node;
            return false;
        }
        if (addressee_accepted(form))
            return true;
    }
}

void wait_for_key() {
    video::read_key();
}

void show_sent(const wwiv::PacketKind& kind, const wwiv::MessageValues& values,
               const std::string& packet_file) {
    const std::size_t slash = packet_file.find_last_of("/\\");
    const std::string file =
        slash == std::string::npos ? packet_file : packet_file.substr(slash + 1);
    show_status_report("Sent " + kind.destination(values) + " on " + current_name() + ": " + file);
}

void show_unwritable(const std::string& name, const os::Status& why) {
    screen::new_lines(1);
    video::console_write("Unable to write " + name + ": " + why.reason() + ".");
    screen::new_lines(1);
}

}  // namespace ui
