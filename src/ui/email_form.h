// The e-mail form and the e-mail packet.
#pragma once

#include <functional>
#include <string>

#include "ui/forms.h"

namespace ui {

// User, Node, Title and File; F1 sends the e-mail, Esc closes it with
// nothing written.
extern const Form kEmailForm;

// Publishes a composed message under the packet file's name chosen (or the
// next free one): the name it got, or the system's reason when it could not
// (already shown).
using WriteMessage =
    std::function<os::Result<std::string>(const std::string&, const wwiv::ComposedPacket&)>;

// What F1 of every form sending a message does: the text from the file
// field or the editor, composed by the kind from the values (title, text,
// sender and times filled in here), a cut told, `write` (append_and_tell for
// one packet), the editor's text kept when it could not go out, and the
// notice naming the file. An editor that gave no text sends nothing: the
// outcome refuses and the form goes on in the file field.
SendOutcome send_message(FormSession& session, const wwiv::PacketKind& kind,
                         wwiv::MessageValues values, int title_field, int file_field,
                         const WriteMessage& write);

// Runs the form (run_form).
void email_form();

}  // namespace ui
