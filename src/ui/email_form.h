// The e-mail form and the e-mail packet.
#pragma once

#include "ui/forms.h"

namespace ui {

// User, Node, Title and File; F1 sends the e-mail, Esc closes it with
// nothing written.
extern const Form kEmailForm;

// Runs the form (run_form).
void email_form();

}  // namespace ui
