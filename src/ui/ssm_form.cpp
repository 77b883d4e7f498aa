#include "ui/ssm_form.h"

#include <string>

#include "ui/addressee_checks.h"
#include "ui/email_form.h"
#include "ui/state.h"

namespace ui {

namespace {

enum SsmField { kUserField, kNodeField, kLineField };

constexpr FormField kSsmFields[] = {
    {"User", FieldKind::user_number, &dest_user},
    {"Node", FieldKind::node_number, &dest_node},
    {"SSM", FieldKind::line},
};

constexpr PartField kSsmParts[] = {
    {wwiv::Part::user, kUserField},
    {wwiv::Part::node, kNodeField},
};

SendOutcome write_ssm_packet(FormSession& session) {
    wwiv::TrafficRequest request{.kind = wwiv::Kind::ssm};
    request.to.push_back({.kind = wwiv::Kind::ssm, .to = {dest_user, dest_node}});
    return send_message(session, request, kSsmParts, kLineField);
}

}  // namespace

constexpr Form kSsmForm{
    .frame = {9, 14, 2, 79},
    .fields = kSsmFields,
    .network_refusal = wwivnet_refusal,
    .checks = {},
    .send = write_ssm_packet,
    .saves_whole_rows = false,
};

void ssm_form() {
    run_form(kSsmForm);
}

}  // namespace ui
