#include "ui/email_form.h"

#include <cstdio>
#include <string>

#include "os/clock.h"
#include "ui/addressee_checks.h"
#include "ui/current_network.h"
#include "ui/message_text.h"
#include "ui/state.h"
#include "wwiv/packets/packet.h"

namespace ui {

namespace {

// The field a refusal of `part` goes on in; the text field when the form
// names none for it.
int field_of(wwiv::Part part, std::span<const PartField> fields, int text_field) {
    for (const PartField& f : fields) {
        if (f.part == part)
            return f.field;
    }
    return text_field;
}

}  // namespace

std::string refusal_line(const wwiv::Refusal& refusal) {
    return refusal.sentence + (refusal.whole ? "." : "; nothing was sent.");
}

SendOutcome send_message(FormSession& session, const wwiv::TrafficRequest& request,
                         std::span<const PartField> fields, int text_field,
                         std::string_view long_name) {
    const wwiv::Planned planned =
        wwiv::plan_traffic({config, current_network.index, current_name()}, request);
    if (!planned.plan) {
        const wwiv::Refusal& refused = planned.refusals.front();
        return {refusal_line(refused), field_of(refused.part, fields, text_field)};
    }
    const wwiv::Plan& plan = *planned.plan;
    for (const wwiv::Refusal& warning : plan.warnings)
        tell_on_last_line(warning.sentence + ".");
    // The header's moment of sending is taken before the editor runs, and the
    // packet file's name was chosen then; the date line is the time after it.
    const auto timestamp = static_cast<std::uint32_t>(os::unix_seconds());
    const bool line = plan.kind->text_form == wwiv::TextForm::line;
    MessageText message;
    if (!line) {
        message = obtain_message_text(session.text(text_field));
        if (!message.ok) {
            const bool closes = session.form().closes_when_text_fails &&
                                (message.named_file || message.refusal.empty());
            return {message.refusal, closes ? kCloseForm : text_field};
        }
    }
    const std::string sysop = config.bbs.sysop_name();
    const std::string_view text = line ? session.text(text_field) : message.text();
    const wwiv::Publication out =
        wwiv::compose_plan(plan, {.own_node = plan.own_node,
                                  .sysop_name = sysop,
                                  .text = text,
                                  .timestamp = timestamp,
                                  .written = os::local_time(os::unix_seconds()),
                                  .text_size = line ? text.size() : message.size});
    if (out.cut != 0) {
        char note[64];
        std::snprintf(note, sizeof note, "Message truncated by %lu bytes....",
                      static_cast<unsigned long>(out.cut));
        tell_on_last_line(note);
    }
    const os::Result<std::string> sent = append_all_and_tell(plan.file, out.packets);
    // The editor's next file starts with a text that could not go out.
    if (message.from_editor || (sent && !line))
        keep_unsent_text(sent ? std::string_view() : std::string_view(message.as_edited));
    finish_sending(sent, false, plan.done(), std::string(long_name));
    return {};
}

namespace {

enum EmailField { kUserField, kNodeField, kTitleField, kFileField };

constexpr FormField kEmailFields[] = {
    {"User", FieldKind::user_number, &dest_user},
    {"Node", FieldKind::node_number, &dest_node},
    {"Title", FieldKind::title},
    {"File", FieldKind::file},
};

constexpr PartField kEmailParts[] = {
    {wwiv::Part::user, kUserField},
    {wwiv::Part::node, kNodeField},
};

SendOutcome write_email_packet(FormSession& session) {
    wwiv::TrafficRequest request{.kind = wwiv::Kind::email,
                                 .title = std::string(session.text(kTitleField))};
    request.to.push_back({.kind = wwiv::Kind::email, .to = {dest_user, dest_node}});
    return send_message(session, request, kEmailParts, kFileField);
}

}  // namespace

// The e-mail's console lines (a VORTX.TMP that is not a regular file, a
// packet that cannot be written) start at column 0.
constexpr Form kEmailForm{
    .frame = {9, 15, 5, 75},
    .fields = kEmailFields,
    .network_refusal = wwivnet_refusal,
    .checks = {},
    .send = write_email_packet,
    .saves_whole_rows = true,
    .closes_when_text_fails = true,
};

void email_form() {
    run_form(kEmailForm);
}

}  // namespace ui
