// The netmail form: e-mail to a FidoNet address on an FTN network, written
// as WWIV's BBS writes netmail (an e-mail by name to its FTN gateway node).
#pragma once

#include "ui/forms.h"

namespace ui {

// To, Address, Title and File; F1 sends the netmail, Esc writes nothing.
extern const Form kNetmailForm;

// Whether the current network is an FTN network, whose e-mail is netmail.
bool current_is_ftn();

}  // namespace ui
