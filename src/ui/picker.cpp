#include "ui/picker.h"

#include <cstdio>

#include "screen/frames.h"
#include "screen/primitives.h"
#include "ui/current_network.h"
#include "ui/state.h"
#include "ui/status_line.h"
#include "video/grid.h"
#include "video/keys.h"

namespace ui {

namespace {

// Rows 5..22 hold names; with more networks the list scrolls inside them so
// the frame (rows 4..23) and shadow stay within the saved rectangle.
constexpr int kMaxVisible = 18;
constexpr int kFirstRow = 5;
constexpr int kNameColumn = 37;

struct Picker {
    int count = 0;
    int visible = 0;
    int first = 0;  // index shown on the first row
    int highlighted = 0;
};

void draw_name(const Picker& p, int i, bool highlighted) {
    char text[32];
    std::snprintf(text, sizeof text, "%-16s", shown_name(config.networks.records[i].name).c_str());
    screen::put_text(text, screen::kLightCyan, highlighted ? screen::kLightGrey : screen::kBlue,
                     kFirstRow + i - p.first, kNameColumn);
}

void draw_all_names(const Picker& p) {
    for (int i = p.first; i < p.first + p.visible; ++i) {
        draw_name(p, i, i == p.highlighted);
    }
}

void move_highlight(Picker& p, int to) {
    if (p.count == 0)
        return;
    int first = p.first;
    if (to < first)
        first = to;
    if (to >= first + p.visible)
        first = to - p.visible + 1;
    int from = p.highlighted;
    p.highlighted = to;
    if (first != p.first) {
        p.first = first;
        draw_all_names(p);
        return;
    }
    draw_name(p, from, false);
    draw_name(p, to, true);
}

// What the picker's keys do; any other ASCII key is ignored without a beep,
// any other extended key beeps.
enum class Outcome { goes_on, chosen, cancelled };
using KeyAction = Outcome (*)(Picker&);

Outcome choose(Picker&) {
    return Outcome::chosen;
}
Outcome cancel(Picker&) {
    return Outcome::cancelled;
}
Outcome first(Picker& p) {
    move_highlight(p, 0);
    return Outcome::goes_on;
}
Outcome last(Picker& p) {
    move_highlight(p, p.count - 1);
    return Outcome::goes_on;
}
Outcome previous(Picker& p) {
    move_highlight(p, p.highlighted == 0 ? p.count - 1 : p.highlighted - 1);
    return Outcome::goes_on;
}
Outcome next(Picker& p) {
    move_highlight(p, p.highlighted == p.count - 1 ? 0 : p.highlighted + 1);
    return Outcome::goes_on;
}

struct PickerKey {
    video::Key key;
    KeyAction act;
};
constexpr PickerKey kKeys[] = {
    {video::ascii_key(video::kKeyEnter), choose},
    {video::ascii_key(video::kKeyEsc), cancel},
    {video::extended_key(video::kScanHome), first},
    {video::extended_key(video::kScanEnd), last},
    {video::extended_key(video::kScanUp), previous},
    {video::extended_key(video::kScanLeft), previous},
    {video::extended_key(video::kScanDown), next},
    {video::extended_key(video::kScanRight), next},
};

Outcome on_key(Picker& p, const video::Key& key) {
    for (const PickerKey& k : kKeys) {
        if (k.key == key)
            return k.act(p);
    }
    if (key.kind == video::Key::extended)
        screen::beep();
    return Outcome::goes_on;
}

}  // namespace

int choose_network() {
    Picker p;
    p.count = config.networks.count > 0 ? config.networks.count : 0;
    p.visible = p.count < kMaxVisible ? p.count : kMaxVisible;
    const screen::ColourScheme& c = screen::colours;

    screen::SavedRectangle under(4, 24, 34, 55);
    screen::shadow_box(5, p.visible + 6, 35, 53, c.shadow_fg, c.screen_bg, screen::kShadeDark);
    screen::draw_box(4, p.visible + 5, 36, 54, screen::kBoxSingle, 1, c.dialog_frame_fg,
                     screen::kBlue);
    const std::int16_t was_current = current_network.index;
    draw_all_names(p);

    Outcome outcome = Outcome::goes_on;
    while (outcome == Outcome::goes_on)
        outcome = on_key(p, video::read_key());
    const bool cancelled = outcome == Outcome::cancelled;
    // Esc keeps the network that was current when the picker opened.
    select_network(cancelled ? was_current : static_cast<std::int16_t>(p.highlighted));
    under.restore();
    write_status_line();
    return cancelled ? 1 : 0;
}

}  // namespace ui
