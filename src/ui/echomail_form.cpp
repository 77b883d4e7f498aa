#include "ui/echomail_form.h"

#include <optional>
#include <string>

#include "os/printable.h"
#include "ui/addressee_checks.h"
#include "ui/current_network.h"
#include "ui/email_form.h"
#include "ui/state.h"
#include "wwiv/tree/subs_json.h"

namespace ui {

namespace {

enum EchomailField { kAreaField, kToField, kTitleField, kFileField };

// Leaving Area: the sub's name when this BBS carries the area, which keeps
// a copy of the post.
void look_up_area(FormSession& session) {
    const std::string_view tag = session.text(kAreaField);
    if (tag.empty()) {
        show_last_line(session.form(), "");
        return;
    }
    // A hint: F1 reads the whole file again before anything is sent.
    const wwiv::SubsLoad load =
        wwiv::load_subs_carrying(config.bbs.data_directory(), tag, current_network.index);
    const std::optional<wwiv::CarriedSub> sub =
        wwiv::find_sub(load.subs, current_network.index, tag);
    show_last_line(session.form(), sub ? os::printable(sub->sub->name)
                                       : "Not carried here: the uplinks alone get the post.");
}

constexpr FormField kEchomailFields[] = {
    {"Area", FieldKind::area_tag, nullptr, look_up_area},
    {"To", FieldKind::name},
    {"Title", FieldKind::title},
    {"File", FieldKind::file},
};

std::string area_refusal(const FormSession& session) {
    return session.text(kAreaField).empty() ? "A post needs an area." : std::string();
}

constexpr Check kEchomailChecks[] = {
    {area_refusal, kAreaField},
};

// A subs.json that cannot be used is told in Area, whose lookup reads it.
constexpr PartField kEchomailParts[] = {
    {wwiv::Part::sub, kAreaField},
    {wwiv::Part::host, kAreaField},
    {wwiv::Part::user, kToField},
    {wwiv::Part::title, kTitleField},
};

// To the FTN gateway node, and to this node for its own copy when the area
// is carried here; the text is composed once. The title's rule is the
// kind's, checked by the plan.
SendOutcome write_echomail_packets(FormSession& session) {
    return send_message(session,
                        {.kind = wwiv::Kind::echomail,
                         .sub = std::string(session.text(kAreaField)),
                         .title = std::string(session.text(kTitleField)),
                         .to_name = std::string(session.text(kToField))},
                        kEchomailParts, kFileField, session.text(kAreaField));
}

}  // namespace

// The post's console lines (a VORTX.TMP that is not a regular file, a
// packet that cannot be written) start at column 0.
constexpr Form kEchomailForm{
    .frame = {9, 15, 5, 75},
    .fields = kEchomailFields,
    .network_refusal = ftn_refusal,
    .checks = kEchomailChecks,
    .send = write_echomail_packets,
    .saves_whole_rows = true,
};

}  // namespace ui
