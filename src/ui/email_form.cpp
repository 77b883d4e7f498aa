#include "ui/email_form.h"

#include <cstdio>
#include <string>

#include "os/clock.h"
#include "screen/field_editor.h"
#include "ui/addressee_checks.h"
#include "ui/current_network.h"
#include "ui/forms.h"
#include "ui/message_text.h"
#include "ui/state.h"
#include "video/grid.h"
#include "wwiv/message.h"
#include "wwiv/packet.h"

namespace ui {

namespace {

using screen::kEditDigits;
using screen::kEditText;

constexpr FormField kEmailFields[] = {
    {"User", 6, kEditDigits, 10, 12, 5, &dest_user, nullptr, 0},
    {"Node", 6, kEditDigits, 11, 12, 5, &dest_node, nullptr, 0},
    {"Title", 6, kEditText, 12, 12, kTitleLength, nullptr, email_title, sizeof email_title},
    {"File", 6, kEditText, 13, 12, kFileLength, nullptr, message_file_field,
     sizeof message_file_field},
};

constexpr FormLayout kEmailForm{kEmailFields, {10, 16, 4, 74}, {9, 15, 5, 75}, 15, 11, 7};

}  // namespace

void email_form() {
    ShellState remembered = shell_state;
    if (!open_form(kEmailForm))
        return;
    shell_state = ShellState::form_opened;
    const bool send = run_form(kEmailForm, email_field);
    shell_state = remembered;
    if (send)
        write_email_packet();
}

int email_field(int i) {
    return form_field(kEmailForm, i);
}

void write_email_packet() {
    // The header's moment of sending is taken before the editor runs, and the
    // packet file's name is fixed then; the date line is the time after it.
    const auto timestamp = static_cast<std::uint32_t>(os::unix_seconds());
    const std::string name = wwiv::next_packet_name(current_directory());
    const std::string file = get_message_file(message_file_field);
    if (file.empty())
        return;
    MessageText message = load_message_text(file);
    if (!message.ok)
        return;

    const std::string sysop = config.bbs.sysop_name();
    const wwiv::Email mail = wwiv::compose_email({{dest_user, dest_node},
                                                  current_own_node(),
                                                  sysop,
                                                  email_title,
                                                  message.text(),
                                                  timestamp,
                                                  os::local_time(os::unix_seconds()),
                                                  message.size});
    bool shown = false;
    if (mail.cut != 0) {
        char note[64];
        std::snprintf(note, sizeof note, "Message truncated by %lu bytes....",
                      static_cast<unsigned long>(mail.cut));
        video::console_write(note);
        shown = true;
    }
    const os::Result<std::string> sent = wwiv::append_packet(name, mail.header, mail.pieces());
    if (sent) {
        delete_message_file(file);
    } else {
        // The text stays in its file (the editor opens it again next time).
        show_unwritable(sent.value, sent.status());
        shown = true;
    }
    if (shown)
        wait_for_key();
    if (sent)
        show_sent(sent.value);
}

}  // namespace ui
