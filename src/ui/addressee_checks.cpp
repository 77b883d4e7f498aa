#include "ui/addressee_checks.h"

#include "screen/frames.h"
#include "screen/primitives.h"
#include "ui/current_network.h"
#include "ui/forms.h"
#include "ui/state.h"
#include "wwiv/addressee.h"

namespace ui {

namespace {

std::string refusal_for(wwiv::Reach why) {
    std::string text = wwiv::reach_text(why, current_name(), dest_node);
    return text.empty() ? text : text + "; nothing was sent.";
}

}  // namespace

std::string network_refusal() {
    const wwiv::NetworkRecord* network = current_record();
    if (network == nullptr || network->type.is(wwiv::NetworkType::wwivnet))
        return {};
    return refusal_for(wwiv::Reach::not_wwivnet);
}

std::string addressee_refusal() {
    const wwiv::NetworkRecord* network = current_record();
    if (network == nullptr)
        return {};
    return refusal_for(wwiv::check_addressee(*network, dest_node));
}

void show_notice(const std::string& text, int row, int column) {
    screen::put_text(text.c_str(), screen::kWhite, screen::kBlue, row, column);
    screen::goto_xy(row, column + static_cast<int>(text.size()));
    wait_for_key();
}

bool addressee_accepted(const FormLayout& form) {
    const std::string refused = addressee_refusal();
    if (refused.empty())
        return true;
    const int row = form.frame.bottom - 1;
    screen::SavedWindow* under =
        screen::save_window(row, row, form.frame.left + 1, form.frame.right - 1);
    show_notice(refused, row, form.notice_column);
    screen::restore_window(under);
    return false;
}

}  // namespace ui
