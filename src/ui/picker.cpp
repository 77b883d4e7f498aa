#include "ui/picker.h"

#include <algorithm>
#include <string>

#include "os/names.h"
#include "screen/frames.h"
#include "screen/primitives.h"
#include "ui/current_network.h"
#include "ui/state.h"
#include "ui/status_line.h"
#include "video/grid.h"
#include "video/keys.h"

namespace ui {

namespace {

// Rows 5..21 hold names; with more networks the list scrolls inside them so
// that the frame (rows 4..22) and its shadow (down to row 23) keep off the
// status line.
constexpr int kMaxVisible = 17;
constexpr int kTopRow = 4;
constexpr int kFirstRow = kTopRow + 1;
constexpr int kFrameLeft = 36;
constexpr int kNameColumn = kFrameLeft + 1;
// A highlighted name is a bar at least this wide: NETWORKS.DAT's 15
// characters and a blank.
constexpr int kBarWidth = 16;
// networks.json's longer names widen the window up to this many characters.
constexpr std::size_t kLongestShown = 40;

struct Picker {
    int count = 0;
    int visible = 0;
    int first = 0;  // index shown on the first row
    int highlighted = 0;
    int bar = kBarWidth;
    std::string typed;  // the first letters typed since the last other key
};

std::string picker_name(const wwiv::NetworkRecord& record) {
    if (!config.networks.long_names)
        return shown_name(record.name);
    return record.name.substr(0, kLongestShown);
}

// The bar of the longest name and a blank, never narrower than for
// NETWORKS.DAT.
int bar_width() {
    std::size_t longest = 0;
    for (const wwiv::NetworkRecord& record : config.networks.records)
        longest = std::max(longest, picker_name(record).size());
    return std::max(kBarWidth, static_cast<int>(longest) + 1);
}

void draw_name(const Picker& p, int i, bool highlighted) {
    std::string text = picker_name(config.networks.records[static_cast<std::size_t>(i)]);
    text.resize(static_cast<std::size_t>(p.bar), ' ');
    screen::put_text(text.c_str(), screen::kLightCyan,
                     highlighted ? screen::kLightGrey : screen::kBlue, kFirstRow + i - p.first,
                     kNameColumn);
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

// A page up or down: the list scrolls by its rows and the highlight with it,
// as far as the list goes.
void move_page(Picker& p, int pages) {
    if (p.count == 0)
        return;
    const int to = std::clamp(p.highlighted + pages * p.visible, 0, p.count - 1);
    const int first = std::clamp(p.first + pages * p.visible, 0, p.count - p.visible);
    if (first != p.first) {
        p.first = first;
        p.highlighted = to;
        draw_all_names(p);
        return;
    }
    move_highlight(p, to);
}

bool starts_with_letters(const wwiv::NetworkRecord& record, const std::string& letters) {
    const std::string name = picker_name(record);
    return name.size() >= letters.size() &&
           os::same_ignoring_case(std::string_view(name).substr(0, letters.size()), letters);
}

// The first network from `from` on (round to the start) whose name begins
// with the letters, in any letter case; -1 when none does.
int network_with_letters(const Picker& p, int from, const std::string& letters) {
    for (int step = 0; step < p.count; ++step) {
        const int i = (from + step) % p.count;
        if (starts_with_letters(config.networks.records[static_cast<std::size_t>(i)], letters))
            return i;
    }
    return -1;
}

// A name's first letters typed one after another move to the first network
// so named from the highlighted one on; a letter that no longer fits starts
// again from the network after it, so typing one letter again goes through
// the networks it begins. One that no name begins with does nothing.
void type_letter(Picker& p, char letter) {
    if (p.count == 0)
        return;
    int to = network_with_letters(p, p.highlighted, p.typed + letter);
    if (to >= 0) {
        p.typed += letter;
    } else {
        p.typed = std::string(1, letter);
        to = network_with_letters(p, p.highlighted + 1, p.typed);
    }
    if (to < 0) {
        p.typed.clear();
        return;
    }
    move_highlight(p, to);
}

// What the picker's keys do; a key that can begin a name goes to the typed
// letters, any other ASCII key is ignored without a beep, any other extended
// key beeps.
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
Outcome page_up(Picker& p) {
    move_page(p, -1);
    return Outcome::goes_on;
}
Outcome page_down(Picker& p) {
    move_page(p, 1);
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
    {video::extended_key(video::kScanPgUp), page_up},
    {video::extended_key(video::kScanPgDn), page_down},
};

// The characters a name may begin with: none of the controls.
constexpr int kFirstPrintable = 32;

Outcome on_key(Picker& p, const video::Key& key) {
    if (key.kind == video::Key::ascii && key.value >= kFirstPrintable) {
        type_letter(p, static_cast<char>(key.value));
        return Outcome::goes_on;
    }
    p.typed.clear();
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
    p.bar = bar_width();
    const screen::ColourScheme& c = screen::colours;
    const int right = kNameColumn + p.bar + 1;
    const int bottom = kTopRow + p.visible + 1;

    screen::SavedRectangle under(kTopRow, 24, kFrameLeft - 2,
                                 std::min(right + 1, video::kScreenCols - 1));
    screen::shadow_box(kTopRow + 1, bottom + 1, kFrameLeft - 1, right - 1, c.shadow_fg, c.screen_bg,
                       screen::kShadeDark);
    screen::draw_box(kTopRow, bottom, kFrameLeft, right, screen::kBoxSingle, 1, c.dialog_frame_fg,
                     screen::kBlue);
    const std::int16_t was_current = current_network.index;
    // The highlight starts on the current network, so Enter at once keeps it;
    // the list is scrolled as far as it takes to show it.
    if (network_is_current() && was_current < p.count) {
        p.highlighted = was_current;
        if (p.highlighted >= p.visible)
            p.first = p.highlighted - p.visible + 1;
    }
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
