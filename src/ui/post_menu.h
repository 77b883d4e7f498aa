// The post subtype menu: a letters-and-digits subtype or a numeric one, each
// opening its post form on the current network (on an FTN network the
// first opens the echomail form).
#pragma once

#include <span>

#include "screen/menu.h"

namespace ui {

void post_subtype_menu();

// A menu of `items` in this menu's place and style, which the mail-all menu
// shares.
screen::MenuSettings post_place_menu(std::span<const screen::MenuItem> items);

}  // namespace ui
