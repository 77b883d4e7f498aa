#include "ui/post_menu.h"

#include <iterator>

#include "screen/frames.h"
#include "screen/menu.h"
#include "ui/echomail_form.h"
#include "ui/forms.h"
#include "ui/netmail_form.h"
#include "ui/post_form.h"
#include "ui/state.h"
#include "video/keys.h"

namespace ui {

namespace {

// Each item's number is one of its keys, as in every menu; Quit also
// answers to 7, as the main menu's Exit does.
constexpr screen::MenuItem kItems[] = {
    {"  1. Alphanumberic subtype  ", "1Aa"},
    {"  2. Numeric subtype        ", "2Nn"},
    {"  3. Quit post              ", "37QqXx"},
};
constexpr char kExitKeys[] = {video::kKeyEsc, 0};
// Where the first label stands: the frame runs from row 4 to 8 and from
// column 15 to 46.
constexpr int kMenuTop = 5;
constexpr int kMenuLeft = 17;

// The form each item opens; nullptr: back to the main menu. On an FTN
// network the first is the echomail form, and the second says why an area
// has no number.
constexpr const Form* kItemForms[] = {&kPostForm, &kNumericPostForm, nullptr};
constexpr const Form* kFtnItemForms[] = {&kEchomailForm, &kNumericPostForm, nullptr};

}  // namespace

screen::MenuSettings post_place_menu(std::span<const screen::MenuItem> items) {
    return {.top = kMenuTop,
            .left = kMenuLeft,
            .items = items,
            .box_style = screen::kBoxDouble,
            .exit_keys = kExitKeys,
            .side_exit = false,
            .shadow = true};
}

void post_subtype_menu() {
    int selected = 0;
    const int key = screen::run_menu(post_place_menu(kItems), &selected);
    shell_state = ShellState::left;
    if (key != video::kKeyEnter || selected < 1 ||
        selected > static_cast<int>(std::size(kItemForms)))
        return;
    const auto& forms = current_is_ftn() ? kFtnItemForms : kItemForms;
    if (const Form* form = forms[selected - 1]; form != nullptr)
        open_form_window(*form);
}

}  // namespace ui
