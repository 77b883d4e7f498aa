#include "ui/mail_all_menu.h"

#include <iterator>

#include "screen/frames.h"
#include "screen/menu.h"
#include "ui/addressee_checks.h"
#include "ui/email_form.h"
#include "ui/post_menu.h"
#include "video/keys.h"

namespace ui {

namespace {

enum MailingField { kTitleField, kFileField };

constexpr FormField kMailingFields[] = {
    {"Title", FieldKind::title},
    {"File", FieldKind::file},
};

// No user to mail, no node to mail, or no title: the form goes on in Title
// with all that was typed.
constexpr PartField kAllUsersParts[] = {
    {wwiv::Part::user, kTitleField},
    {wwiv::Part::title, kTitleField},
};
constexpr PartField kAllSysopsParts[] = {
    {wwiv::Part::node, kTitleField},
    {wwiv::Part::title, kTitleField},
};

// The plan reads user.lst once, before the editor runs.
SendOutcome write_all_users(FormSession& session) {
    return send_message(
        session, {.kind = wwiv::Kind::all_users, .title = std::string(session.text(kTitleField))},
        kAllUsersParts, kFileField);
}

// The plan reads the node list once, before the editor runs.
SendOutcome write_all_sysops(FormSession& session) {
    return send_message(
        session, {.kind = wwiv::Kind::all_sysops, .title = std::string(session.text(kTitleField))},
        kAllSysopsParts, kFileField);
}

}  // namespace

// The e-mail's console lines (a VORTX.TMP that is not a regular file, a
// packet that cannot be written) start at column 0.
constexpr Form kAllUsersForm{
    .frame = {9, 13, 5, 75},
    .fields = kMailingFields,
    .network_refusal = wwivnet_refusal,
    .checks = {},
    .send = write_all_users,
    .saves_whole_rows = true,
};
constexpr Form kAllSysopsForm{
    .frame = {9, 13, 5, 75},
    .fields = kMailingFields,
    .network_refusal = wwivnet_refusal,
    .checks = {},
    .send = write_all_sysops,
    .saves_whole_rows = true,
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
