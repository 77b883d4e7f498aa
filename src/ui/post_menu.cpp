#include "ui/post_menu.h"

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
constexpr int kItemStrings = 6;
constexpr char kExitKeys[] = {video::kKeyEsc, 0};

// The form each item opens; nullptr: back to the main menu. On an FTN
// network the first is the echomail form, and the second says why an area
// has no number.
constexpr const Form* kItemForms[] = {&kPostForm, &kNumericPostForm, nullptr};
constexpr const Form* kFtnItemForms[] = {&kEchomailForm, &kNumericPostForm, nullptr};

}  // namespace

void post_subtype_menu() {
    int selected = 0;
    const int key = screen::run_menu(5, 17, screen::kBoxDouble, kItems, kItemStrings, kExitKeys,
                                     &selected, 0, 1);
    shell_state = ShellState::left;
    if (key != video::kKeyEnter || selected < 1 || selected > 3)
        return;
    const auto& forms = current_is_ftn() ? kFtnItemForms : kItemForms;
    if (const Form* form = forms[selected - 1]; form != nullptr)
        open_form_window(*form);
}

}  // namespace ui
