// The SSM form and the SSM packet: the e-mail form's one-line twin.
#pragma once

#include "ui/forms.h"

namespace ui {

// User, Node and the SSM's line; F1 sends, Esc writes nothing.
extern const Form kSsmForm;

// Runs the form (run_form).
void ssm_form();

}  // namespace ui
