#include "ui/post_form.h"

#include <string>

#include "os/printable.h"
#include "ui/addressee_checks.h"
#include "ui/current_network.h"
#include "ui/email_form.h"
#include "ui/netmail_form.h"
#include "ui/state.h"
#include "wwiv/tree/subs_json.h"

namespace ui {

namespace {

enum PostField { kSubtypeField, kHostField, kTitleField, kFileField };

constexpr const char* kNothingSent = "; nothing was sent.";

// Leaving Subtype: the sub's name and its host when this node carries it.
void look_up_sub(FormSession& session) {
    const std::string_view stype = session.text(kSubtypeField);
    if (stype.empty()) {
        show_last_line(session.form(), "");
        return;
    }
    // A hint: F1 reads the whole file again before anything is sent.
    const wwiv::SubsLoad load =
        wwiv::load_subs_carrying(config.bbs.data_directory(), stype, current_network.index);
    const std::optional<wwiv::CarriedSub> sub =
        wwiv::find_sub(load.subs, current_network.index, stype);
    if (!sub) {
        // One carried on another network is refused on F1: said now.
        const std::string elsewhere = wwiv::carried_elsewhere(
            {config, current_network.index, current_name()}, load.subs, stype);
        show_last_line(session.form(),
                       !elsewhere.empty() ? elsewhere + "."
                                          : "Not a sub of " + current_name() +
                                                " here: the post goes to the host you type.",
                       current_name());
        return;
    }
    show_last_line(session.form(), os::printable(sub->sub->name));
    post_host = sub->net->hosted_here() ? current_own_node() : sub->net->host;
    show_kept_number(session, kHostField);
}

constexpr FormField kPostFields[] = {
    {"Subtype", FieldKind::subtype, nullptr, look_up_sub},
    {"Host", FieldKind::node_number, &post_host},
    {"Title", FieldKind::title},
    {"File", FieldKind::file},
};
constexpr FormField kNumericPostFields[] = {
    {"Subtype", FieldKind::numeric_subtype, nullptr, look_up_sub},
    {"Host", FieldKind::node_number, &post_host},
    {"Title", FieldKind::title},
    {"File", FieldKind::file},
};

// Why the file cannot be used, with the file named; the form shortens it to
// its line, since the parser's own words can be long.
std::string subs_refusal(const wwiv::SubsLoad& load) {
    if (load.ok())
        return {};
    return os::printable(load.file) + ": " + os::printable(load.problem) + kNothingSent;
}

// Not WWIVnet, or a subs.json that cannot be used: nothing can be posted.
std::string post_network_refusal() {
    if (std::string refused = wwivnet_refusal(); !refused.empty())
        return refused;
    return subs_refusal(wwiv::read_subs(config.bbs.data_directory(), {}));
}

// An FTN network's echo areas have tags: its post form is the echomail
// form, and a numeric subtype is none of its areas.
std::string numeric_post_network_refusal() {
    if (current_is_ftn())
        return current_name() + "'s areas have tags, not numbers; nothing was sent.";
    return post_network_refusal();
}

std::string subtype_refusal(const FormSession& session) {
    const bool numeric = session.form().fields[kSubtypeField].kind == FieldKind::numeric_subtype;
    const auto kind = numeric ? wwiv::SubtypeKind::numeric : wwiv::SubtypeKind::alphanumeric;
    if (wwiv::valid_subtype(session.text(kSubtypeField), kind))
        return {};
    return "A post needs a subtype.";
}

constexpr Check kPostChecks[] = {
    {subtype_refusal, kSubtypeField},
};

constexpr PartField kPostParts[] = {
    {wwiv::Part::sub, kSubtypeField},
    {wwiv::Part::host, kHostField},
    {wwiv::Part::node, kHostField},
    {wwiv::Part::title, kTitleField},
};

// One packet for each node of the route, all in one packet file; the text
// is composed once, so every copy is cut alike. The title's rule is the
// kind's, checked by the plan.
SendOutcome write_post_packets(FormSession& session) {
    return send_message(session,
                        {.kind = wwiv::Kind::post,
                         .sub = std::string(session.text(kSubtypeField)),
                         .host = post_host,
                         .title = std::string(session.text(kTitleField))},
                        kPostParts, kFileField);
}

}  // namespace

// The post's console lines (a VORTX.TMP that is not a regular file, a
// packet that cannot be written) start at column 0.
constexpr Form kPostForm{
    .frame = {9, 15, 5, 75},
    .fields = kPostFields,
    .network_refusal = post_network_refusal,
    .checks = kPostChecks,
    .send = write_post_packets,
    .saves_whole_rows = true,
};
constexpr Form kNumericPostForm{
    .frame = {9, 15, 5, 75},
    .fields = kNumericPostFields,
    .network_refusal = numeric_post_network_refusal,
    .checks = kPostChecks,
    .send = write_post_packets,
    .saves_whole_rows = true,
};

}  // namespace ui
