// The e-mail form, and the sending every form of a message shares.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "ui/forms.h"
#include "wwiv/traffic/plan.h"

namespace ui {

// User, Node, Title and File; F1 sends the e-mail, Esc closes it with
// nothing written.
extern const Form kEmailForm;

// The field a form goes on in when the plan refuses a part of its request;
// kCloseForm: the form closes once the refusal has been read.
struct PartField {
    wwiv::Part part;
    int field;
};

// The line a form shows for a refusal of the plan: "Node @99 is not in
// TESTNET's node list; nothing was sent.", "A post needs a title.".
std::string refusal_line(const wwiv::Refusal& refusal);

// What F1 of every form that sends does: the plan of the request on the
// current network (a refusal stands on the form's last line and the form
// goes on in the field of its part, before any editor runs), each warning
// told, the text (a line kind's from text_field; a message's from the file
// that field names, or the editor), composed by the plan, a cut told, all
// packets published in one packet file, the editor's text kept when it
// could not go out, and the notice naming the file, shortened in long_name
// (the addressee's or area's name) first when too long. A text that cannot
// be had sends nothing: the outcome refuses and the form goes on in
// text_field (or closes, in a form that closes_when_text_fails).
SendOutcome send_message(FormSession& session, const wwiv::TrafficRequest& request,
                         std::span<const PartField> fields, int text_field,
                         std::string_view long_name = {});

// Runs the form (run_form).
void email_form();

}  // namespace ui
