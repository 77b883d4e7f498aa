// The network picker on the headless screen: its window, the highlight, the
// keys, the current network it leaves and the status line it rewrites.
#include "ui/picker.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "screen/primitives.h"
#include "support/app_tree.h"
#include "support/screen_probe.h"
#include "ui/current_network.h"
#include "ui/main_menu.h"
#include "ui/netproc.h"
#include "ui/startup.h"
#include "ui/state.h"
#include "video/grid.h"
#include "video/headless.h"
#include "wwiv/tree/config.h"

namespace {

using apptest::Net;
using apptest::Tree;

// This bit lies above the byte range, so one int can carry either an ordinary key or an extended
// one: kDown is 0x100 | 80, and masking it with 0xFF gives back 80.
constexpr int kExt = 0x100;
constexpr int kF1 = kExt | 59, kHome = kExt | 71, kUp = kExt | 72, kPgUp = kExt | 73;
constexpr int kLeft = kExt | 75, kRight = kExt | 77, kEnd = kExt | 79, kDown = kExt | 80;
constexpr int kPgDn = kExt | 81, kIns = kExt | 82;
constexpr int kEnter = 13, kEsc = 27;

constexpr std::uint8_t kFrame = 0x1E;      // 14 on 1
constexpr std::uint8_t kName = 0x1B;       // 11 on 1
constexpr std::uint8_t kHighlight = 0x7B;  // 11 on 7

// Keys are only queued here, for the picker to read once it runs. The kExt bit decides which queue
// call is used, so a plain value such as 0xE1 goes in as an ordinary key even though it is above
// 127.
void push(const std::vector<int>& keys) {
    for (int key : keys) {
        if (key & kExt) {
            video::headless_push_extended(key & 0xFF);
        } else {
            video::headless_push_key(key);
        }
    }
}

std::vector<int> repeat(int key, int times) {
    // The parentheses matter: they ask for `times` copies of `key`, while braces would build a
    // vector of two elements, the key and the count. With times 0 the result is empty, which the
    // tests use to mean no movement at all.
    return std::vector<int>(times, key);
}

// The left operand is taken by value, so joining key lists leaves the caller's lists and the
// shared case tables unchanged.
std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A backdrop in which every cell differs from its neighbours, so a restore
// that puts back the wrong cell shows.
void paint_pattern() {
    for (int r = 0; r < video::kScreenRows; ++r) {
        for (int c = 0; c < video::kScreenCols; ++c) {
            // Characters run from '!' to 'z', so no backdrop cell is a blank and the spaces the
            // picker clears stand out. One column on, the character moves by 1, one row down by 7;
            // attributes move by 1 and 3. Cell 0,0 is '!' with attribute 0, and cell 1,0 is '('
            // with attribute 3.
            video::video_write(r, c, static_cast<std::uint8_t>('!' + (r * 7 + c) % 90),
                               static_cast<std::uint8_t>((r * 3 + c) % 128));
        }
    }
}

// Name and node both encode the index: entry 3 is NET03 with node 103, so either the list or the
// status line alone tells which network was taken. The two-digit format keeps all names five
// columns wide for the counts used here, and the screen reads rely on that width.
std::vector<Net> numbered(int count) {
    std::vector<Net> nets;
    for (int i = 0; i < count; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "NET%02d", i);
        nets.push_back({name, std::string(name) + "\\", static_cast<std::uint16_t>(100 + i)});
    }
    return nets;
}

struct Picked {
    // Starts at -1 because the tests expect 0 after Enter and 1 after Esc, so a result that was
    // never set cannot pass for either.
    int result = -1;
    std::vector<probe::Screen> screens;  // at each key read, in order of keys
    probe::Screen before;
    probe::Screen after;
};

// Loads the tree's configuration, makes `current` current, paints the
// backdrop, then runs the picker on the keys.
Picked pick(int current, const std::vector<int>& keys) {
    // The order matters. The backdrop is painted after the configuration is loaded and the network
    // selected, and `before` is taken straight after that, so any later difference comes from the
    // picker. `keys` has to end with one that closes the window, since the picker takes its input
    // from this queue.
    probe::start();
    screen::set_default_colours();
    ui::load_configuration();
    ui::select_network(static_cast<std::int16_t>(current));
    paint_pattern();
    Picked out;
    out.before = probe::now();
    std::vector<std::size_t> marks;
    for (int key : keys) {
        // The mark is taken before its key is pushed, so it stands for the moment that key is
        // read. screens[0] is therefore the window as opened, screens[i] shows the effect of keys
        // 0 to i-1, and screens.back() is what was on display when the closing key was read.
        marks.push_back(probe::mark());
        push({key});
    }
    // All the keys must be queued by now, because the call returns only after the whole session.
    // The screens are collected from the marks afterwards, once the probe has seen them.
    out.result = ui::choose_network();
    for (std::size_t m : marks)
        out.screens.push_back(probe::screen_at(m));
    out.after = probe::now();
    return out;
}

std::string status_for(std::uint16_t node, const std::string& name) {
    return "Current Network Status Is @" + std::to_string(node) + " on " + name;
}

void expect_status_line(const probe::Screen& s, const std::string& text) {
    // The whole row is checked, not just the text, so remains of a longer earlier line would fail
    // as well. The text starts at column 18, which leaves room for 62 characters; the longest one
    // expected here, the message for no network, takes 58.
    for (int c = 0; c < 80; ++c) {
        bool in_text = c >= 18 && c < 18 + static_cast<int>(text.size());
        SCOPED_TRACE("status column " + std::to_string(c));
        EXPECT_EQ(s.ch(24, c), in_text ? static_cast<std::uint8_t>(text[c - 18]) : ' ');
        EXPECT_EQ(s.attr(24, c), in_text ? 0x1E : 0x1F);
    }
}

// The rows of the list whose name cell carries the highlight colours.
std::vector<int> highlighted_rows(const probe::Screen& s) {
    std::vector<int> rows;
    for (int r = 5; r <= 22; ++r) {
        // Column 37 is the first cell of a name. Below a short window this reads the backdrop,
        // which cannot be mistaken for the bar: its attributes in this column run from 52 on row 5
        // to 103 on row 22, while the highlight is 123.
        if (s.attr(r, 37) == kHighlight)
            rows.push_back(r);
    }
    return rows;
}

// The bounds are inclusive: a cell on the top, bottom, left or right line counts as inside.
bool outside(int r, int c, int top, int bottom, int left, int right) {
    return r < top || r > bottom || c < left || c > right;
}

void expect_untouched_outside(const probe::Screen& before, const probe::Screen& s, int top,
                              int bottom, int left, int right) {
    for (int r = 0; r < 25; ++r) {
        for (int c = 0; c < 80; ++c) {
            if (!outside(r, c, top, bottom, left, right))
                continue;
            if (s.ch(r, c) != before.ch(r, c) || s.attr(r, c) != before.attr(r, c)) {
                ADD_FAILURE() << "cell " << r << "," << c << " changed";
                // Stops at the first changed cell, so a window drawn in the wrong place gives one
                // failure and not hundreds.
                return;
            }
        }
    }
}

TEST(NetworkPicker, WindowLayoutWithThreeNetworks) {
    Tree tree({{"ZERONET", "NET0\\", 10}, {"ONENET", "NET1\\", 11}, {"TWONET", "NET2\\", 12}});
    // Enter is the only key, so screens holds a single entry: the window as first drawn, before
    // anything has moved.
    Picked p = pick(0, {kEnter});
    const probe::Screen& s = p.screens.at(0);
    ASSERT_TRUE(s.taken);

    // Frame rows 4..8, columns 36..54, single lines in 14 on 1.
    EXPECT_EQ(s.ch(4, 36), 0xDA);
    EXPECT_EQ(s.ch(4, 54), 0xBF);
    EXPECT_EQ(s.ch(8, 36), 0xC0);
    EXPECT_EQ(s.ch(8, 54), 0xD9);
    // The inside is 17 columns wide, 37 to 53: 16 for the padded name and one blank before the
    // right edge at 54. Three names need rows 5 to 7, which puts the bottom edge on row 8.
    for (int c = 37; c <= 53; ++c) {
        EXPECT_EQ(s.ch(4, c), 0xC4);
        EXPECT_EQ(s.ch(8, c), 0xC4);
    }
    for (int r = 4; r <= 8; ++r) {
        EXPECT_EQ(s.attr(r, 36), kFrame);
        EXPECT_EQ(s.attr(r, 54), kFrame);
        if (r > 4 && r < 8) {
            EXPECT_EQ(s.ch(r, 36), 0xB3);
            EXPECT_EQ(s.ch(r, 54), 0xB3);
            EXPECT_EQ(s.ch(r, 53), ' ');  // the cleared inside beyond the names
            EXPECT_EQ(s.attr(r, 53), kFrame);
        }
    }
    // Names padded to 16 columns from column 37, the first one highlighted.
    EXPECT_EQ(s.text(5, 37, 16), "ZERONET         ");
    EXPECT_EQ(s.text(6, 37, 16), "ONENET          ");
    EXPECT_EQ(s.text(7, 37, 16), "TWONET          ");
    for (int c = 37; c <= 52; ++c) {
        EXPECT_EQ(s.attr(5, c), kHighlight);
        EXPECT_EQ(s.attr(6, c), kName);
        EXPECT_EQ(s.attr(7, c), kName);
    }
    // Shadow: one column left of the frame and one row below, black on black.
    for (int r = 5; r <= 8; ++r) {
        EXPECT_EQ(s.ch(r, 35), 0xB2);
        EXPECT_EQ(s.attr(r, 35), 0x00);
    }
    for (int c = 35; c <= 53; ++c) {
        EXPECT_EQ(s.ch(9, c), 0xE3);
        EXPECT_EQ(s.attr(9, c), 0x00);
    }
    // The rectangle covers the frame and its shadow together. Two of its corners, 9,54 and 4,35,
    // belong to neither, and this check skips whatever lies inside the rectangle, so they are
    // compared separately below.
    expect_untouched_outside(p.before, s, 4, 9, 35, 54);
    // Frame cells not covered by the shadow's reach keep the backdrop.
    EXPECT_EQ(s.ch(9, 54), p.before.ch(9, 54));
    EXPECT_EQ(s.ch(4, 35), p.before.ch(4, 35));

    // Closing puts everything under the window back and rewrites row 24.
    EXPECT_TRUE(probe::differences(p.before, p.after, 0, 23, 0, 79).empty());
    expect_status_line(p.after, status_for(10, "ZERONET"));
}

TEST(NetworkPicker, MovingTheHighlight) {
    struct Case {
        const char* what;
        std::vector<int> keys;
        int chosen;
    };
    // Each case starts on network 0 of four and names the index Enter should take. The mixed one
    // goes 0, 1, 2 with two Downs, back to 1 with Left, to 3 with End, then Right wraps to 0 and a
    // second Right ends on 1.
    const Case cases[] = {
        {"Enter at once takes the first, where the highlight starts", {}, 0},
        {"Down", {kDown}, 1},
        {"Down wraps from the last to the first", repeat(kDown, 4), 0},
        {"Up wraps from the first to the last", {kUp}, 3},
        {"Up twice", {kUp, kUp}, 2},
        {"End", {kEnd}, 3},
        {"End then Home", {kEnd, kHome}, 0},
        {"Home on the first stays", {kHome, kHome}, 0},
        {"Right acts as Down", {kRight, kRight}, 2},
        {"Left acts as Up", {kLeft}, 3},
        {"mixed", {kDown, kDown, kLeft, kEnd, kRight, kRight}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Tree tree(numbered(4));
        Picked p = pick(0, c.keys + std::vector<int>{kEnter});
        EXPECT_EQ(p.result, 0);
        EXPECT_EQ(ui::current_network.index, c.chosen);
        // The list starts on row 5 and four names never scroll, so the bar's row is simply 5 plus
        // the chosen index. It is read from the last screen, the one on display when Enter was
        // read.
        EXPECT_EQ(highlighted_rows(p.screens.back()), std::vector<int>{5 + c.chosen});
        EXPECT_EQ(video::headless_beep_count(), 0);
        expect_status_line(p.after, status_for(static_cast<std::uint16_t>(100 + c.chosen),
                                               "NET0" + std::to_string(c.chosen)));
    }
}

// Enter at once keeps the network that is current: the highlight starts on
// it, the list scrolled only as far as it takes to show it.
TEST(NetworkPicker, TheHighlightStartsOnTheCurrentNetwork) {
    struct Case {
        const char* what;
        int count, current;
        std::vector<int> keys;
        int first_shown, highlighted_row, chosen;
    };
    // Seventeen names are visible, so the first one shown is the current index less 16, or 0 if
    // that is negative. Index 16 still fits on row 21 without scrolling; index 20 gives 20 - 16 =
    // 4, and index 24 gives 8, both with the bar on row 21.
    const Case cases[] = {
        {"the third of four", 4, 2, {}, 0, 7, 2},
        {"Down from the current", 4, 2, {kDown}, 0, 8, 3},
        {"the last of four, Down wraps", 4, 3, {kDown}, 0, 5, 0},
        {"the last one shown without scrolling", 25, 16, {}, 0, 21, 16},
        {"past the window: at its bottom", 25, 20, {}, 4, 21, 20},
        {"the last of many", 25, 24, {}, 8, 21, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Tree tree(numbered(c.count));
        Picked p = pick(c.current, c.keys + std::vector<int>{kEnter});
        const probe::Screen& shown = p.screens.back();
        char first[16];
        std::snprintf(first, sizeof first, "NET%02d", c.first_shown);
        EXPECT_EQ(shown.text(5, 37, 5), first);
        EXPECT_EQ(highlighted_rows(shown), std::vector<int>{c.highlighted_row});
        EXPECT_EQ(p.result, 0);
        EXPECT_EQ(ui::current_network.index, c.chosen);
    }
}

TEST(NetworkPicker, EscKeepsTheNetworkCurrentAtOpening) {
    Tree tree(numbered(4));
    // From 2 the three Downs lead to 3, round to 0 and on to 1, so the bar is on row 6 when Esc is
    // read. Index 2 must still be current afterwards: moving the bar selects nothing, only Enter
    // does. The status line is rewritten even so, for the network that was kept.
    Picked p = pick(2, {kDown, kDown, kDown, kEsc});
    EXPECT_EQ(p.result, 1);
    EXPECT_EQ(ui::current_network.index, 2);
    EXPECT_EQ(highlighted_rows(p.screens.back()), std::vector<int>{6});
    EXPECT_TRUE(probe::differences(p.before, p.after, 0, 23, 0, 79).empty());
    expect_status_line(p.after, status_for(102, "NET02"));
}

TEST(NetworkPicker, SingleNetworkStaysHighlighted) {
    Tree tree(numbered(1));
    // With one entry every movement wraps or jumps back to it. The bar is checked at each key,
    // because a step that briefly left the list could be hidden by the next one.
    Picked p = pick(0, {kUp, kDown, kHome, kEnd, kLeft, kRight, kEnter});
    for (const probe::Screen& s : p.screens) {
        EXPECT_EQ(highlighted_rows(s), std::vector<int>{5});
        EXPECT_EQ(s.text(5, 37, 16), "NET00           ");
    }
    EXPECT_EQ(p.result, 0);
    EXPECT_EQ(ui::current_network.index, 0);
}

// Keys that begin no network's name, and controls, do nothing.
TEST(NetworkPicker, OrdinaryKeysAreIgnoredSilentlyOtherExtendedKeysBeep) {
    Tree tree(numbered(3));
    const std::vector<int> ignored = {'a', 'Z', '5', ' ', 9, 8, 'j', 0xE1};
    const std::vector<int> refused = {kF1, kIns};
    Picked p = pick(0, std::vector<int>{kDown} + ignored + refused + std::vector<int>{kEnter});
    const probe::Screen& after_down = p.screens.at(1);
    for (std::size_t i = 1; i <= ignored.size() + 1; ++i) {
        SCOPED_TRACE("after ignored key " + std::to_string(i));
        EXPECT_TRUE(probe::differences(after_down, p.screens.at(i), 0, 24, 0, 79).empty());
        EXPECT_EQ(p.screens.at(i).beeps, 0);
    }
    for (std::size_t j = 0; j < refused.size(); ++j) {
        SCOPED_TRACE("after refused key " + std::to_string(j));
        const probe::Screen& s = p.screens.at(ignored.size() + 2 + j);
        EXPECT_EQ(s.beeps, static_cast<int>(j + 1));
        EXPECT_EQ(highlighted_rows(s), std::vector<int>{6});
    }
    EXPECT_EQ(p.result, 0);
    EXPECT_EQ(ui::current_network.index, 1);
}

TEST(NetworkPicker, StatusLineShowsTheChosenNetwork) {
    // 65535 is the largest 16-bit node number. It would come out as -1 if the number passed
    // through a signed 16-bit type on its way to the status line.
    Tree tree({{"FIRST", "A\\", 1}, {"SECOND", "B\\", 65535}});
    Picked p = pick(0, {kDown, kEnter});
    expect_status_line(p.after, status_for(65535, "SECOND"));
    EXPECT_EQ(ui::current_own_node(), 65535);
}

TEST(NetworkPicker, NamesFromNetworksDatAreShownWithAtMostFifteenCharacters) {
    // As much as WWIV keeps of a name in NETWORKS.DAT, whatever the file holds:
    // a record's name filling its 16 bytes has no NUL (the directory follows at
    // once).
    const std::vector<Net> nets = {{"ABCDEFGHIJKLMNOP", "NET0\\", 7}, {"SHORT", "NET1\\", 8}};
    Tree tree(nets);
    Picked p = pick(0, {kEnter});
    const probe::Screen& s = p.screens.at(0);
    // Fifteen letters fill columns 37 to 51. Column 52 is the blank that ends the 16-column bar
    // and is still highlighted; column 53 is the cleared inside in the frame's colours, and the
    // edge follows at 54, unmoved by the long name.
    EXPECT_EQ(s.text(5, 37, 17), "ABCDEFGHIJKLMNO  ");
    EXPECT_EQ(s.attr(5, 52), kHighlight);
    EXPECT_EQ(s.attr(5, 53), kFrame);
    EXPECT_EQ(s.ch(5, 54), 0xB3);
    expect_status_line(p.after, status_for(7, "ABCDEFGHIJKLMNO"));
    EXPECT_EQ(ui::config.networks.records.at(0).name, "ABCDEFGHIJKLMNOP");  // kept whole
}

// networks.json's names may be longer: the window widens to the longest, up
// to 40 characters, so that names differing only at their ends can be told
// apart; the status line keeps its 15.
TEST(NetworkPicker, LongNamesFromNetworksJsonWidenTheWindow) {
    struct Case {
        const char* what;
        std::vector<std::string> names;
        std::string first_shown;  // the first name as drawn, its bar included
        int right;                // the frame's right edge
    };
    std::vector<std::string> numbered_long;
    for (int i = 0; i < 25; ++i) {
        char name[40];
        std::snprintf(name, sizeof name, "Network number %02d long name", i);
        numbered_long.push_back(name);
    }
    const std::string forty = "ABCDEFGHIJKLMNOPQRSTUVWXYZ and on to for";
    // The bar is the longest name plus one blank, at least 16 columns, and the right edge stands
    // at 37 + bar + 1. For 27 characters that is 37 + 28 + 1 = 66, for short names 37 + 16 + 1 =
    // 54. Forty characters give 37 + 41 + 1 = 79, the last column of the screen, which is why
    // names are cut there.
    const Case cases[] = {
        {"25 names of 27 characters", numbered_long, "Network number 00 long name ", 66},
        {"a name past 40 characters", {forty + "ty and more", "SHORT"}, forty + " ", 79},
        {"short names keep the narrow window",
         {"ALPHA", "BETA"},
         "ALPHA" + std::string(11, ' '),
         54},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Net> nets;
        for (std::size_t i = 0; i < c.names.size(); ++i)
            nets.push_back({c.names[i], "NET" + std::to_string(i) + "\\", 7});
        Tree tree(nets);
        tree.write("DATA/networks.json", fixture::networks_json(nets));
        // Down and Enter take the second name, so each case needs at least two. The second screen
        // then shows that name under the bar, and the status line must name it.
        Picked p = pick(0, {kDown, kEnter});
        const probe::Screen& s = p.screens.at(0);
        const int bar = static_cast<int>(c.first_shown.size());
        EXPECT_EQ(s.text(5, 37, bar), c.first_shown);
        EXPECT_EQ(s.attr(5, 37 + bar - 1), kHighlight);
        EXPECT_EQ(s.ch(4, c.right), 0xBF);
        EXPECT_EQ(s.ch(5, c.right), 0xB3);
        if (c.names.size() > 1) {
            const std::string second = c.names[1].substr(0, 40);
            EXPECT_EQ(p.screens.at(1).text(6, 37, static_cast<int>(second.size())), second);
        }
        // The shadow one column left of the frame's right edge, one row below.
        const int bottom = 4 + static_cast<int>(std::min<std::size_t>(c.names.size(), 17)) + 1;
        EXPECT_EQ(s.attr(bottom + 1, c.right - 1), s.attr(bottom + 1, 35));
        // The bounds are one column looser than the window on each side and reach down to row 23
        // in every case. The right one is capped at 79 because the widest frame already ends in
        // the last column.
        for (const probe::Screen& each : p.screens)
            expect_untouched_outside(p.before, each, 4, 23, 34, std::min(c.right + 1, 79));
        EXPECT_TRUE(probe::differences(p.before, p.after, 0, 23, 0, 79).empty());
        // For the 27-character names the cut after 15 falls just behind "Network number ", so the
        // expected text ends in a blank. That blank still has to carry the colour of the text, not
        // that of the empty rest of the line.
        expect_status_line(p.after, status_for(7, c.names[1].substr(0, 15)));
    }
}

TEST(NetworkPicker, EmptyTableShowsOnlyAFrame) {
    for (int closing : {kEnter, kEsc}) {
        SCOPED_TRACE(closing == kEnter ? "Enter" : "Esc");
        Tree tree({});
        Picked p = pick(0, {kHome, kEnd, kUp, kDown, kLeft, kRight, 'x', kF1, closing});
        const probe::Screen& s = p.screens.at(0);
        // With no list rows the bottom edge follows the top one directly, on row 5, and the
        // shadow's lowest row is 6.
        EXPECT_EQ(s.ch(4, 36), 0xDA);
        EXPECT_EQ(s.ch(4, 54), 0xBF);
        EXPECT_EQ(s.ch(5, 36), 0xC0);
        EXPECT_EQ(s.ch(5, 54), 0xD9);
        EXPECT_EQ(s.ch(5, 40), 0xC4);
        EXPECT_EQ(s.ch(5, 35), 0xB2);
        EXPECT_EQ(s.ch(6, 35), 0xE3);
        EXPECT_EQ(s.ch(6, 53), 0xE3);
        expect_untouched_outside(p.before, s, 4, 6, 35, 54);
        // Movement has nothing to move over; only F1 beeps.
        for (std::size_t i = 1; i < 8; ++i) {
            EXPECT_TRUE(probe::differences(s, p.screens.at(i), 0, 24, 0, 79).empty());
        }
        EXPECT_EQ(video::headless_beep_count(), 1);
        // Enter reports 0 even with nothing to choose, so that result alone does not mean that a
        // network is current.
        EXPECT_EQ(p.result, closing == kEnter ? 0 : 1);
        EXPECT_FALSE(ui::network_is_current());
        EXPECT_TRUE(probe::differences(p.before, p.after, 0, 23, 0, 79).empty());
        expect_status_line(p.after, "Current Network Status Is: no network in DATA/NETWORKS.DAT");
    }
}

// Seventeen names fill the window: frame rows 4..22, its shadow down to row
// 23, off the status line.
TEST(NetworkPicker, SeventeenNetworksFillTheWindowWithoutScrolling) {
    Tree tree(numbered(17));
    // End puts the bar on row 5 + 16 = 21, the last one inside the frame, and Down wraps it to row
    // 5. The top row must read the same before and after End, since all 17 names are already in
    // view.
    Picked p = pick(0, {kEnd, kDown, kEnter});
    const probe::Screen& s = p.screens.at(0);
    EXPECT_EQ(s.ch(22, 36), 0xC0);
    EXPECT_EQ(s.attr(23, 35), s.attr(5, 35));  // the shadow's colours
    EXPECT_NE(s.attr(23, 35), p.before.attr(23, 35));
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ(s.text(5 + i, 37, 5), "NET" + std::string(i < 10 ? "0" : "") + std::to_string(i));
    EXPECT_EQ(s.text(5, 37, 5), p.screens.at(1).text(5, 37, 5));
    EXPECT_EQ(highlighted_rows(p.screens.at(1)), std::vector<int>{21});
    EXPECT_EQ(highlighted_rows(p.screens.at(2)), std::vector<int>{5});
    for (const probe::Screen& each : p.screens)
        expect_untouched_outside(p.before, each, 4, 23, 34, 55);
    EXPECT_EQ(ui::current_network.index, 0);
}

// The names on the list rows, top to bottom.
std::vector<std::string> list_names(const probe::Screen& s) {
    std::vector<std::string> names;
    for (int r = 5; r <= 21; ++r)
        names.push_back(s.text(r, 37, 5));
    return names;
}

// The names expected when index `first` is on the top row: slice(8) is NET08 to NET24. Comparing
// whole slices also catches a row that was not redrawn after a scroll.
std::vector<std::string> slice(int first) {
    std::vector<std::string> names;
    for (int i = first; i < first + 17; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "NET%02d", i);
        names.push_back(name);
    }
    return names;
}

TEST(NetworkPicker, MoreNetworksScrollInsideTheWindowOffTheStatusLine) {
    struct Case {
        int count;
        int current;
    };
    // Eighteen is the smallest count that has to scroll, by a single row; 25 scrolls by eight.
    // Both start on network 3, which is visible without scrolling.
    for (const Case& c : {Case{18, 3}, Case{25, 3}}) {
        SCOPED_TRACE(std::to_string(c.count) + " networks");
        Tree tree(numbered(c.count));
        Picked p = pick(c.current, {kEnd, kUp, kUp, kUp, kHome, kUp, kDown, kHome, kDown, kEnter});
        const std::vector<probe::Screen>& s = p.screens;

        // The window keeps to rows 2..23: frame rows 4..22, shadow down to row 23.
        EXPECT_EQ(s[0].ch(4, 36), 0xDA);
        EXPECT_EQ(s[0].ch(22, 36), 0xC0);
        EXPECT_EQ(s[0].ch(22, 54), 0xD9);
        EXPECT_EQ(s[0].ch(21, 54), 0xB3);
        EXPECT_EQ(s[0].attr(23, 35), s[0].attr(5, 35));  // the shadow's colours
        EXPECT_EQ(s[0].attr(23, 53), s[0].attr(5, 35));
        EXPECT_NE(s[0].attr(23, 35), p.before.attr(23, 35));
        for (const probe::Screen& each : s)
            expect_untouched_outside(p.before, each, 4, 23, 34, 55);

        struct Expect {
            int first;
            int highlighted_row;
        };
        // The top index when the end of the list is in view: 1 for 18 networks, 8 for 25.
        const int last_first = c.count - 17;
        const Expect expected[] = {
            {0, 5 + c.current},  // opening: on the current network
            {last_first, 21},    // End: the last at the bottom
            {last_first, 20},    // Up moves within the slice
            {last_first, 19},    //
            {last_first, 18},    //
            {0, 5},              // Home
            {last_first, 21},    // Up from the first wraps to the last
            {0, 5},              // Down from the last wraps to the first
            {0, 5},              // Home
            {0, 6},              // Down
        };
        // There is one expectation per key, each for the screen before that key acts, so the two
        // lists must stay equally long and in step. The last one belongs to Enter and has the bar
        // on row 6, which gives index 1.
        for (std::size_t i = 0; i < s.size(); ++i) {
            SCOPED_TRACE("screen " + std::to_string(i));
            EXPECT_EQ(list_names(s[i]), slice(expected[i].first));
            EXPECT_EQ(highlighted_rows(s[i]), std::vector<int>{expected[i].highlighted_row});
        }
        EXPECT_EQ(ui::current_network.index, 1);
        EXPECT_TRUE(probe::differences(p.before, p.after, 0, 23, 0, 79).empty());
    }
}

// PgDn and PgUp go a page (17 rows) at a time, the list with them, and stop
// at the ends rather than wrap.
TEST(NetworkPicker, PgDnAndPgUpGoAPageAtATime) {
    Tree tree(numbered(40));
    Picked p = pick(0, {kPgDn, kPgDn, kPgDn, kPgDn, kPgUp, kPgUp, kPgUp, kDown, kPgDn, kEnter});
    struct Expect {
        int first;
        int highlighted_row;
    };
    const Expect expected[] = {
        {0, 5},    // opening
        {17, 5},   // NET17
        {23, 16},  // NET34: the list ends with NET39 at the bottom
        {23, 21},  // NET39, the last
        {23, 21},  // stays
        {6, 21},   // NET22
        {0, 10},   // NET05
        {0, 5},    // NET00
        {0, 6},    // Down: NET01
    };
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE("screen " + std::to_string(i));
        EXPECT_EQ(list_names(p.screens[i]), slice(expected[i].first));
        EXPECT_EQ(highlighted_rows(p.screens[i]), std::vector<int>{expected[i].highlighted_row});
        EXPECT_EQ(p.screens[i].beeps, 0);
    }
    EXPECT_EQ(ui::current_network.index, 18);
    EXPECT_TRUE(probe::differences(p.before, p.after, 0, 23, 0, 79).empty());
}

// A name's first letters, in any case, move to the first network so named
// from the highlighted one on; one letter typed again goes on to the next
// network it begins; a letter no name begins with does nothing.
TEST(NetworkPicker, TypingANetworksFirstLettersMovesToIt) {
    std::vector<Net> nets;
    for (const char* name : {"WWIVnet", "FidoNet", "Fsxnet", "AmigaNet", "fidoTest", "Zeta"})
        nets.push_back({name, std::string(name) + "\\", 1});
    for (int i = 0; i < 20; ++i)
        nets.push_back({"Other" + std::to_string(i), "o" + std::to_string(i) + "\\", 1});
    nets.push_back({"Last one", "last\\", 1});
    struct Case {
        const char* what;
        std::vector<int> keys;
        int chosen;
    };
    const Case cases[] = {
        {"one letter", {'a'}, 3},
        {"in any case", {'F', 'I', 'd', 'O', 't'}, 4},
        {"the first so named", {'f', 'i'}, 1},
        {"the same letter again: the next", {'f', 'f', 'f'}, 4},
        {"round past the end", {'f', 'f', 'f', 'f'}, 1},
        {"the letters so far", {'f', 's'}, 2},
        {"a letter that fits no more starts again", {'f', 'i', 'z'}, 5},
        {"a name further down the list scrolls it", {'l'}, 26},
        {"a blank in a name", {'l', 'a', 's', 't', ' ', 'o'}, 26},
        {"nothing begins so", {'q'}, 0},
        {"another key starts the letters anew", {'f', 'i', kDown, 'f', 'i'}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Tree tree(nets);
        Picked p = pick(0, c.keys + std::vector<int>{kEnter});
        EXPECT_EQ(p.result, 0);
        EXPECT_EQ(ui::current_network.index, c.chosen);
        EXPECT_EQ(p.screens.back().beeps, 0);
        EXPECT_EQ(highlighted_rows(p.screens.back()).size(), 1u);
    }
}

TEST(NetworkPicker, EveryOneOfManyNetworksCanBeChosen) {
    const int count = 25;
    for (int k = 0; k < count; ++k) {
        SCOPED_TRACE("network " + std::to_string(k));
        for (int key : {kDown, kUp}) {
            Tree tree(numbered(count));
            // Up goes round backwards, so index 24 takes one press and index 1 takes 24. The
            // remainder turns the 25 presses for index 0 into none.
            int presses = key == kDown ? k : (count - k) % count;
            Picked p = pick(0, repeat(key, presses) + std::vector<int>{kEnter});
            EXPECT_EQ(ui::current_network.index, k);
            const probe::Screen& last = p.screens.back();
            // The row is not fixed here, because it depends on the direction the list was scrolled
            // from. What must hold is that there is exactly one bar and that the name under it is
            // the chosen one.
            std::vector<int> rows = highlighted_rows(last);
            ASSERT_EQ(rows.size(), 1u);
            char name[16];
            std::snprintf(name, sizeof name, "NET%02d", k);
            EXPECT_EQ(last.text(rows[0], 37, 5), name);
        }
    }
}

}  // namespace
