// The post subtype menu: a letters-and-digits subtype or a numeric one, each
// opening its post form on the current network (on an FTN network the
// first opens the echomail form).
#pragma once

namespace ui {

void post_subtype_menu();

}  // namespace ui
