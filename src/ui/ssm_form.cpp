#include "ui/ssm_form.h"

#include <string>

#include "os/clock.h"
#include "ui/addressee_checks.h"
#include "ui/current_network.h"
#include "ui/state.h"
#include "wwiv/packets/packet.h"

namespace ui {

namespace {

constexpr int kLineField = 2;

constexpr FormField kSsmFields[] = {
    {"User", FieldKind::user_number, &dest_user},
    {"Node", FieldKind::node_number, &dest_node},
    {"SSM", FieldKind::line},
};

constexpr int kNodeField = 1;
constexpr Check kSsmChecks[] = {{addressee_refusal, kNodeField}};

SendOutcome write_ssm_packet(FormSession& session) {
    const wwiv::PacketKind& kind = wwiv::packet_kind(wwiv::Kind::ssm);
    const wwiv::MessageValues values{
        .to = {dest_user, dest_node},
        .own_node = current_own_node(),
        .text = session.text(kLineField),
        .timestamp = static_cast<std::uint32_t>(os::unix_seconds()),
    };
    const wwiv::ComposedPacket ssm = kind.compose(values);
    const std::string name = wwiv::next_packet_name(current_directory());
    finish_sending(append_and_tell(name, ssm), false, kind, values);
    return {};
}

}  // namespace

constexpr Form kSsmForm{
    {9, 14, 2, 79}, kSsmFields, wwivnet_refusal, kSsmChecks, write_ssm_packet, false,
};

void ssm_form() {
    run_form(kSsmForm);
}

}  // namespace ui
