// The echomail form: a post to an FTN echo area on an FTN network, written
// as WWIV's BBS writes one for its FTN gateway node; Post's first item on
// such a network opens it.
#pragma once

#include "ui/forms.h"

namespace ui {

// Area, To, Title and File; F1 posts, Esc writes nothing.
extern const Form kEchomailForm;

}  // namespace ui
