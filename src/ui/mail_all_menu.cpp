#include "ui/mail_all_menu.h"

#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "screen/frames.h"
#include "screen/menu.h"
#include "ui/addressee_checks.h"
#include "ui/current_network.h"
#include "ui/email_form.h"
#include "ui/post_menu.h"
#include "ui/state.h"
#include "ui/status_line.h"
#include "video/keys.h"
#include "wwiv/addressee.h"
#include "wwiv/mailing.h"
#include "wwiv/node_list.h"
#include "wwiv/packet_nodes.h"

namespace ui {

namespace {

constexpr int kTitleField = 0;
constexpr int kFileField = 1;

constexpr FormField kMailingFields[] = {
    {"Title", FieldKind::title},
    {"File", FieldKind::file},
};

// The routed nodes of the current network's node list as it is now;
// nothing when it has none. `unread` is set to list_locked when another
// program held it, to node_list_refused when root did not read it.
std::optional<std::vector<std::uint16_t>> routed_nodes_now(wwiv::Reach* unread = nullptr) {
    const std::optional<wwiv::NodeList> list = wwiv::load_node_list(current_directory());
    if (unread != nullptr) {
        *unread = list && list->locked() ? wwiv::Reach::list_locked
                  : !list && wwiv::node_list_refused(current_directory())
                      ? wwiv::Reach::node_list_refused
                      : wwiv::Reach::reachable;
    }
    if (!list)
        return std::nullopt;
    return wwiv::routed_nodes(*list, current_own_node());
}

std::string no_nodes_refusal(const FormSession&) {
    wwiv::Reach unread = wwiv::Reach::reachable;
    const std::optional<std::vector<std::uint16_t>> nodes = routed_nodes_now(&unread);
    const std::string why =
        unread != wwiv::Reach::reachable
            ? wwiv::reach_text(unread, current_name(), 0)
            : wwiv::no_nodes_text(nodes.has_value(), nodes ? nodes->size() : 0, current_name());
    return why.empty() ? why : why + "; nothing was sent.";
}

constexpr Check kAllSysopsChecks[] = {{no_nodes_refusal, kTitleField}};

// One pass over user.lst, before the editor runs: no user, nothing to write.
SendOutcome write_all_users(FormSession& session) {
    const std::string data = config.bbs.data_directory();
    const wwiv::ActiveUsers users = wwiv::active_users(data);
    if (const std::string why = wwiv::no_users_text(users, data); !why.empty()) {
        show_status_report(why + "; nothing was sent.");
        return {};
    }
    const wwiv::MessageValues values{
        .to = {users.numbers.front(), current_own_node()},
        .own_node = current_own_node(),
        .reached = users.numbers.size(),
    };
    return send_message(
        session, wwiv::packet_kind(wwiv::Kind::all_users), values, kTitleField, kFileField,
        [&users](const std::string& name, const wwiv::ComposedPacket& mail) {
            return append_all_and_tell(name, wwiv::packets_to_users(mail, users.numbers));
        });
}

SendOutcome write_all_sysops(FormSession& session) {
    const std::optional<std::vector<std::uint16_t>> nodes = routed_nodes_now();
    // The check has just passed; a list compiled again since may differ.
    if (const std::string why = no_nodes_refusal(session); !why.empty()) {
        show_status_report(why);
        return {};
    }
    const wwiv::MessageValues values{
        .own_node = current_own_node(),
        .nodes = *nodes,
        .reached = nodes->size(),
    };
    return send_message(session, wwiv::packet_kind(wwiv::Kind::all_sysops), values, kTitleField,
                        kFileField, append_and_tell);
}

}  // namespace

// The e-mail's console lines (a VORTX.TMP that is not a regular file, a
// packet that cannot be written) start at column 0.
constexpr Form kAllUsersForm{
    {9, 13, 5, 75}, kMailingFields, wwivnet_refusal, {}, write_all_users, true,
};
constexpr Form kAllSysopsForm{
    {9, 13, 5, 75}, kMailingFields, wwivnet_refusal, kAllSysopsChecks, write_all_sysops, true,
};

void mail_all_menu() {
    // In Post's place and style.
    static const screen::MenuItem kItems[] = {
        {"  1. Every user of this BBS ", "1Ee"},
        {"  2. The sysop of every node", "2Ss"},
        {"  3. Quit                   ", "3Qq"},
    };
    int selected = 0;
    const int key = screen::run_menu(post_place_menu(kItems), &selected);
    // The menu's items in order; Quit opens nothing.
    static const Form* const kForms[] = {&kAllUsersForm, &kAllSysopsForm, nullptr};
    if (key != video::kKeyEnter || selected < 1 || selected > static_cast<int>(std::size(kForms)))
        return;
    if (const Form* form = kForms[selected - 1]; form != nullptr)
        open_form_window(*form);
}

}  // namespace ui
