#include "ui/post_form.h"

#include <cstring>
#include <string>
#include <vector>

#include "os/printable.h"
#include "ui/addressee_checks.h"
#include "ui/current_network.h"
#include "ui/email_form.h"
#include "ui/state.h"
#include "wwiv/traffic/addressee.h"
#include "wwiv/traffic/mailing.h"
#include "wwiv/traffic/post_route.h"
#include "wwiv/tree/subs_json.h"

namespace ui {

namespace {

constexpr int kSubtypeField = 0;
constexpr int kHostField = 1;
constexpr int kTitleField = 2;
constexpr int kFileField = 3;

constexpr const char* kNothingSent = "; nothing was sent.";

wwiv::SubsLoad current_subs() {
    return wwiv::load_subs(config.bbs.data_directory());
}

wwiv::PostRoute route_of(const std::vector<wwiv::Sub>& subs, std::string_view stype) {
    return wwiv::route_post(subs, current_network.index, current_directory(), current_own_node(),
                            stype, post_host);
}

// Leaving Subtype: the sub's name and its host when this node carries it.
void look_up_sub(FormSession& session) {
    const std::string_view stype = session.text(kSubtypeField);
    if (stype.empty()) {
        show_last_line(session.form(), "");
        return;
    }
    const wwiv::SubsLoad load = current_subs();
    const std::optional<wwiv::CarriedSub> sub =
        wwiv::find_sub(load.subs, current_network.index, stype);
    if (!sub) {
        show_last_line(session.form(), "Not a sub of " + current_name() +
                                           " here: the post goes to the host you type.");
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

// What the form's lines hold between its notice column and its frame.
constexpr std::size_t kLineRoom = 68;

// Why the file cannot be used, with the file named; cut to one of the form's
// lines, since the parser's own words can be long.
std::string subs_refusal(const wwiv::SubsLoad& load) {
    if (load.ok())
        return {};
    std::string why = os::printable(load.file) + ": " + os::printable(load.problem);
    if (why.size() + std::strlen(kNothingSent) > kLineRoom)
        return why.substr(0, kLineRoom - 3) + "...";
    return why + kNothingSent;
}

// Not WWIVnet, or a subs.json that cannot be used: nothing can be posted.
std::string post_network_refusal() {
    if (std::string refused = wwivnet_refusal(); !refused.empty())
        return refused;
    return subs_refusal(current_subs());
}

std::string subtype_refusal(const FormSession& session) {
    const bool numeric = session.form().fields[kSubtypeField].kind == FieldKind::numeric_subtype;
    const auto kind = numeric ? wwiv::SubtypeKind::numeric : wwiv::SubtypeKind::alphanumeric;
    if (wwiv::valid_subtype(session.text(kSubtypeField), kind))
        return {};
    return "A post needs a subtype.";
}

// WWIV's reader would take the sender line for an empty title.
std::string title_refusal(const FormSession& session) {
    return session.text(kTitleField).empty() ? "A post needs a title." : std::string();
}

std::string route_refusal(const FormSession& session) {
    const wwiv::SubsLoad load = current_subs();
    // Spoilt since the form opened: no sub could be told from another.
    if (std::string refused = subs_refusal(load); !refused.empty())
        return refused;
    const wwiv::PostRoute route = route_of(load.subs, session.text(kSubtypeField));
    const std::string why = wwiv::post_refusal_text(route, current_name(), post_host);
    return why.empty() ? why : os::printable(why) + kNothingSent;
}

// The host as the e-mail's addressee is checked: in the node list, with a route.
std::string host_refusal(const FormSession&) {
    const wwiv::NetworkRecord* network = current_record();
    if (network == nullptr)
        return {};
    const std::string why =
        wwiv::reach_text(wwiv::check_addressee(*network, post_host), current_name(), post_host);
    return why.empty() ? why : why + kNothingSent;
}

constexpr Check kPostChecks[] = {
    {subtype_refusal, kSubtypeField},
    {title_refusal, kTitleField},
    {route_refusal, kHostField},
    {host_refusal, kHostField},
};

// One packet for each node of the route, all in one packet file; the text
// is composed once, so every copy is cut alike.
SendOutcome write_post_packets(FormSession& session) {
    const wwiv::SubsLoad load = current_subs();
    const wwiv::PostRoute route = route_of(load.subs, session.text(kSubtypeField));
    if (!load.ok() || route.refusal != wwiv::PostRefusal::none || route.nodes.empty())
        return {};
    return send_message(
        session, wwiv::packet_kind(wwiv::Kind::post),
        {.to = {0, route.host}, .own_node = current_own_node(), .subtype = route.stype},
        kTitleField, kFileField,
        [&route](const std::string& name, const wwiv::ComposedPacket& post) {
            return append_all_and_tell(name, wwiv::packets_to_nodes(post, route.nodes));
        });
}

}  // namespace

// The post's console lines (a VORTX.TMP that is not a regular file, a
// packet that cannot be written) start at column 0.
constexpr Form kPostForm{
    {9, 15, 5, 75}, kPostFields, post_network_refusal, kPostChecks, write_post_packets, true,
};
constexpr Form kNumericPostForm{
    {9, 15, 5, 75}, kNumericPostFields, post_network_refusal, kPostChecks, write_post_packets, true,
};

}  // namespace ui
