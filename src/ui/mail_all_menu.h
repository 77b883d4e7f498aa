// "Mail all users": a menu of two mailings, each a form of its own: one
// e-mail to every active user of this BBS, or one to the sysop of every node
// the network's node list routes to.
#pragma once

#include "ui/forms.h"

namespace ui {

// Title and File; F1 sends one e-mail per active user of data/user.lst, all
// in one packet file.
extern const Form kAllUsersForm;
// Title and File; F1 sends one packet to user 1 of every routed node (tosys
// 0 and the node list), which WWIV's network1 splits per route.
extern const Form kAllSysopsForm;

// The menu: every user, every node's sysop, or quit (Esc too).
void mail_all_menu();

}  // namespace ui
