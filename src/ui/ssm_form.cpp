#include "ui/ssm_form.h"

#include <string>
#include <string_view>

#include "os/clock.h"
#include "screen/field_editor.h"
#include "ui/addressee_checks.h"
#include "ui/current_network.h"
#include "ui/forms.h"
#include "ui/state.h"
#include "wwiv/message.h"
#include "wwiv/packet.h"

namespace ui {

namespace {

using screen::kEditDigits;
using screen::kEditText;

constexpr FormField kSsmFields[] = {
    {"User", 3, kEditDigits, 10, 8, 5, &dest_user, nullptr, 0},
    {"Node", 3, kEditDigits, 11, 8, 5, &dest_node, nullptr, 0},
    {"SSM", 3, kEditText, 12, 8, kSsmLength, nullptr, ssm_text, sizeof ssm_text},
};

constexpr FormLayout kSsmForm{kSsmFields, {10, 15, 1, 78}, {9, 14, 2, 79}, 14, 11, 4};

}  // namespace

void ssm_form() {
    ShellState remembered = shell_state;
    if (!open_form(kSsmForm))
        return;
    shell_state = ShellState::form_opened;
    const bool send = run_form(kSsmForm, ssm_field);
    shell_state = remembered;
    if (send)
        write_ssm_packet();
}

int ssm_field(int i) {
    return form_field(kSsmForm, i);
}

void write_ssm_packet() {
    const wwiv::Ssm ssm = wwiv::compose_ssm({dest_user, dest_node}, current_own_node(), ssm_text,
                                            static_cast<std::uint32_t>(os::unix_seconds()));
    const std::string name = wwiv::next_packet_name(current_directory());
    const os::Result<std::string> sent = wwiv::append_packet(name, ssm.header, ssm.pieces());
    if (!sent) {
        show_unwritable(sent.value, sent.status());
        wait_for_key();
        return;
    }
    show_sent(sent.value);
}

}  // namespace ui
