#include "ui/main_menu.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "screen/frames.h"
#include "screen/menu.h"
#include "screen/primitives.h"
#include "ui/email_form.h"
#include "ui/mail_all_menu.h"
#include "ui/netmail_form.h"
#include "ui/netproc.h"
#include "ui/picker.h"
#include "ui/post_menu.h"
#include "ui/ssm_form.h"
#include "ui/state.h"
#include "ui/status_line.h"
#include "video/keys.h"
#include "wwiv/packets/version.h"

namespace ui {

namespace {

constexpr screen::MenuItem kMainItems[] = {
    {"  1. Email                    ", "1Ee"},   {"  2. Ssm                      ", "2Ss"},
    {"  3. Post                     ", "3Pp"},   {"  4. Mail all users           ", "4Mm"},
    {"  5. Run network files        ", "5Rr"},   {"  6. Choose network           ", "6Cc"},
    {"  7. Exit system              ", "7QqXx"},
};
constexpr char kEscOnly[] = {video::kKeyEsc, 0};
// Its place: the frame runs from row 6 to 14 and from column 23 to 56.
constexpr int kMenuTop = 7;
constexpr int kMenuLeft = 25;

// Row 1 lies inside the area draw_main_screen shades, so this bar has to be drawn after it.
void draw_help_bar() {
    screen::goto_xy(1, 0);
    screen::put_chars(' ', 80, screen::kBlack, screen::kLightGrey);
    screen::put_text("Help", screen::kBlack, screen::kLightGrey, 1, 3);
}

// On an FTN network e-mail is netmail, to a FidoNet address.
void email_command() {
    if (choose_network() != 0)
        return;
    open_form_window(current_is_ftn() ? kNetmailForm : kEmailForm);
}

void ssm_command() {
    // Esc in the picker keeps the previous network; the form opens either way.
    choose_network();
    open_form_window(kSsmForm);
}

void post_command() {
    screen::SavedRectangle under(4, 11, 12, 50);
    post_subtype_menu();
    under.restore();
}

// Its menu stands where Post's does.
void mail_all_users_command() {
    screen::SavedRectangle under(4, 11, 12, 50);
    mail_all_menu();
    under.restore();
}

void choose_network_command() {
    choose_network();
}

// The main menu's items in order; an item without a command leaves the menu.
struct Command {
    void (*run)();
    bool keeps_screen;
};
constexpr Command kCommands[] = {
    {email_command, true},
    {ssm_command, true},
    {post_command, true},
    {mail_all_users_command, true},
    {run_network_processors, false},
    {choose_network_command, true},
    {nullptr, false},
};
static_assert(std::size(kCommands) == std::size(kMainItems));

}  // namespace

const char* title_text() {
    // Static, so the pointer outlives the call; the next call overwrites the text.
    static char title[64];
    std::snprintf(title, sizeof title, " Vortelix  v%d.%d%c%d       %s ", wwiv::kVersionMajor,
                  wwiv::kVersionMinor, wwiv::kVersionSeparator, wwiv::kVersionRevision,
                  wwiv::kVersionDate);
    return title;
}

void draw_main_screen(const char* title) {
    const screen::ColourScheme& c = screen::colours;
    screen::clear_screen(c.screen_fg, c.screen_bg);
    // Centres the title: 37 characters start at (80 - 37) / 2 = column 21.
    int column = (80 - static_cast<int>(std::strlen(title))) / 2;
    screen::goto_xy(0, 0);
    screen::put_chars(' ', 80, c.bar_fg, c.bar_bg);
    screen::put_text(title, c.title_fg, c.title_bg, 0, column);
    write_status_line();
    screen::shade_area(1, 23, 0, 79, screen::kCyan, screen::kBlack, screen::kShadeDark);
}

void main_menu(int redraw) {
    for (;;) {
        if (redraw) {
            draw_main_screen(title_text());
            draw_help_bar();
        }
        int selected = 1;
        int key = screen::run_menu({.top = kMenuTop,
                                    .left = kMenuLeft,
                                    .items = kMainItems,
                                    .box_style = screen::kBoxDouble,
                                    .exit_keys = kEscOnly,
                                    .side_exit = false,
                                    .shadow = true},
                                   &selected);
        redraw = 1;
        if (key == video::kKeyEsc)
            break;
        if (key != video::kKeyEnter)
            continue;
        const Command& command = kCommands[selected - 1];
        if (command.run == nullptr)
            break;  // Exit system
        // The commands that leave their own screen behind clear redraw, so
        // only the menu box is drawn again over what they left.
        if (command.keeps_screen)
            redraw = 0;
        command.run();
    }
    shell_state = ShellState::left;
}

}  // namespace ui
