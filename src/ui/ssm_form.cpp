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
    const wwiv::PacketKind& kind = wwiv::packet_kind(wwiv::Kind::ssm);
    const wwiv::MessageValues values{
        .to = {dest_user, dest_node},
        .own_node = current_own_node(),
        .text = ssm_text,
        .timestamp = static_cast<std::uint32_t>(os::unix_seconds()),
    };
    const wwiv::ComposedPacket ssm = kind.compose(values);
    const std::string name = wwiv::next_packet_name(current_directory());
    if (const os::Status sent = wwiv::append_packet(name, ssm.header, ssm.pieces()); !sent) {
        show_unwritable(name, sent);
        wait_for_key();
        return;
    }
    show_sent(kind, values, name);
}

}  // namespace ui
