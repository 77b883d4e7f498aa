#include "screen/menu.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "screen/primitives.h"
#include "support/screen_helpers.h"
#include "video/grid.h"
#include "video/headless.h"

namespace {

using namespace screen_test;
using Cells = std::vector<std::pair<int, int>>;

// Seven labels of 30 characters at row 7, column 25: the main menu's shape.
// 'c' stands in the hotkeys of items 3 and 6; item 7 has only 'G'; no item
// has ';', 'Q' or 'x'.
const screen::MenuItem kItems[] = {
    {"Alpha                         ", "Aa"}, {"Bravo                         ", "Bb"},
    {"Charlie                       ", "Cc"}, {"Delta                         ", "Dd"},
    {"Echo                          ", "Ee"}, {"Foxtrot                       ", "Ffc"},
    {"Golf                          ", "G"},
};
constexpr int kMenuTop = 7;
constexpr int kMenuLeft = 25;

constexpr std::uint8_t kFrameAttr = 0x1F;     // bar_fg on bar_bg
constexpr std::uint8_t kItemAttr = 0x1B;      // item_fg on item_bg
constexpr std::uint8_t kSelectedAttr = 0x7B;  // selected_fg on selected_bg
constexpr std::uint8_t kShadowAttr = 0x00;    // shadow_fg on screen_bg

class Menu : public ScreenTest {
  protected:
    int run(const std::vector<Key>& keys) {
        push_keys(keys);
        return screen::run_menu(menu, &selected);
    }
    // The main menu's settings; a test changes those it is about.
    screen::MenuSettings menu{.top = kMenuTop,
                              .left = kMenuLeft,
                              .items = kItems,
                              .box_style = screen::kBoxDouble,
                              .exit_keys = "\x1b",
                              .side_exit = false,
                              .shadow = true};
    int selected = -1;
};

TEST_F(Menu, MainMenuGeometry) {
    fill_pattern();
    Grid before = snapshot();
    EXPECT_EQ(run({kEnter}), 13);
    EXPECT_EQ(selected, 1);

    // Frame rows 6..14, columns 23..56, double lines, one blank column inside each side.
    std::string h(32, '\xCD');
    EXPECT_TRUE(run_is(6, 23, "\xC9" + h + "\xBB", kFrameAttr));
    EXPECT_TRUE(run_is(14, 23, "\xC8" + h + "\xBC", kFrameAttr));
    for (int row = 7; row <= 13; ++row) {
        EXPECT_TRUE(run_is(row, 23, "\xBA ", kFrameAttr));
        EXPECT_TRUE(run_is(row, 55, " \xBA", kFrameAttr));
        std::uint8_t attr = row == 7 ? kSelectedAttr : kItemAttr;
        EXPECT_TRUE(run_is(row, 25, kItems[row - 7].label, attr));
    }
    // The shadow shows in column 22 (rows 7..15) and row 15 (columns 22..55).
    Cells shadow;
    for (int row = 7; row <= 15; ++row) {
        EXPECT_TRUE(run_is(row, 22, "\xB1", kShadowAttr));
        shadow.emplace_back(row, 22);
    }
    EXPECT_TRUE(run_is(15, 22, std::string(34, '\xB1'), kShadowAttr));

    Cells expected;
    for (int row = 6; row <= 15; ++row) {
        for (int col = 22; col <= 56; ++col) {
            bool frame = row <= 14 && col >= 23;
            bool shade = (col == 22 && row >= 7) || (row == 15 && col <= 55);
            if (frame || shade)
                expected.emplace_back(row, col);
        }
    }
    EXPECT_EQ(changed_cells(before, snapshot()), expected);
    EXPECT_FALSE(video::video_cursor_visible());
}

struct KeyCase {
    const char* name;
    std::vector<Key> keys;
    int result;
    int selected;
    int beeps;
    const char* exit_keys = "\x1b";
    bool side_exit = false;
};
void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.name;
}

class MenuKeys : public Menu, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(MenuKeys, EndsWithTheKeyAndTheHighlightedItem) {
    const KeyCase& kc = GetParam();
    selected = 5;  // never read: every call starts on item 1
    menu.exit_keys = kc.exit_keys;
    menu.side_exit = kc.side_exit;
    EXPECT_EQ(run(kc.keys), kc.result);
    EXPECT_EQ(selected, kc.selected);
    EXPECT_EQ(video::headless_beep_count(), kc.beeps);
    // Exactly the highlighted label is in the bar colours.
    for (int item = 1; item <= 7; ++item) {
        std::uint8_t attr = item == kc.selected ? kSelectedAttr : kItemAttr;
        EXPECT_TRUE(run_is(kMenuTop + item - 1, kMenuLeft, kItems[item - 1].label, attr));
    }
}

const Key kF2 = ext(60);

INSTANTIATE_TEST_SUITE_P(
    Keys, MenuKeys,
    ::testing::Values(
        KeyCase{"Enter", {kEnter}, 13, 1, 0},
        KeyCase{"HotkeyOnlyMoves", {ascii('E'), kEnter}, 13, 5, 0},
        KeyCase{"HotkeyLowerCase", {ascii('e'), kEnter}, 13, 5, 0},
        KeyCase{"SharedHotkeyPicksTheFirst", {ascii('c'), kEnter}, 13, 3, 0},
        KeyCase{"HotkeysAreCaseSensitive", {ascii('g'), kEnter}, 13, 1, 1},
        KeyCase{"ListedCaseReaches", {ascii('G'), kEnter}, 13, 7, 0},
        KeyCase{"UnknownCharacterBeeps", {ascii('x'), ascii('F'), ascii('x'), kEnter}, 13, 6, 2},
        KeyCase{"UpFromFirstWraps", {kUp, kEnter}, 13, 7, 0},
        KeyCase{"DownFromLastWraps", {kEnd, kDown, kEnter}, 13, 1, 0},
        KeyCase{"DownSteps", {kDown, kDown, kDown, kEnter}, 13, 4, 0},
        KeyCase{"HomeAndEnd", {kEnd, kHome, kHome, kEnd, kEnd, kEnter}, 13, 7, 0},
        KeyCase{"LeftAndRightMoveWithoutSideExit", {kLeft, kLeft, kRight, kEnter}, 13, 7, 0},
        KeyCase{"EscEnds", {kDown, kEsc}, 27, 2, 0},
        KeyCase{"EscWithoutExitStringBeeps", {kEsc, kDown, kEnter}, 13, 2, 1, ""},
        KeyCase{"UnhandledExtendedKeyBeeps", {kPgDn, kF1, kIns, kEnter}, 13, 1, 3},
        KeyCase{"ExtendedKeyInExitString", {kDown, kF1}, 59, 2, 0, "\x1b;"},
        // ';' is 59, F1's scan code, but an ASCII key is never an exit key.
        KeyCase{"AsciiKeyInExitStringDoesNotEnd", {ascii(';'), kF1}, 59, 1, 1, "\x1b;"},
        // 'Q' is 81: as a character it is a hotkey nobody has, as a scan code PgDn.
        KeyCase{"ExitStringBytesAreScanCodes", {ascii('Q'), kPgDn}, 81, 1, 1, "Q"},
        KeyCase{"EscNotEndingWhenOnlyOtherKeysListed", {kEsc, kF2}, 60, 1, 1, "<"},
        // Keys the menu handles itself are never looked up: 'H' is Up's 72, 'G' Home's 71.
        KeyCase{"HandledKeysInExitStringStillMove", {kUp, kHome, kEnter}, 13, 1, 0, "\x1bHG"},
        KeyCase{"SideExitLeft", {kDown, kLeft}, 75, 2, 0, "\x1b", true},
        KeyCase{"SideExitRight", {kEnd, kRight}, 77, 7, 0, "\x1b", true},
        KeyCase{"SideExitStillEndsOnEnter", {kDown, kEnter}, 13, 2, 0, "\x1b", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Menu, OnlyTheItemsGivenAreShown) {
    fill_pattern();
    Grid before = snapshot();
    menu.items = std::span(kItems).first(3);
    EXPECT_EQ(run({kEnd, kEnter}), 13);
    EXPECT_EQ(selected, 3);
    // Three items: frame rows 6..10, shadow to row 11; item 4 is not drawn.
    EXPECT_TRUE(run_is(10, 23, "\xC8", kFrameAttr));
    EXPECT_TRUE(run_is(11, 22, std::string(34, '\xB1'), kShadowAttr));
    for (auto [r, c] : changed_cells(before, snapshot())) {
        EXPECT_LE(r, 11);
        EXPECT_GE(r, 6);
        EXPECT_GE(c, 22);
        EXPECT_LE(c, 56);
    }
}

TEST_F(Menu, BoxStyleZeroDrawsOnlyTheLabels) {
    fill_pattern();
    Grid before = snapshot();
    menu.box_style = 0;  // the shadow stays asked for
    EXPECT_EQ(run({kDown, kEnter}), 13);
    Cells expected;
    for (int row = 7; row <= 13; ++row) {
        for (int col = 25; col <= 54; ++col)
            expected.emplace_back(row, col);
    }
    EXPECT_EQ(changed_cells(before, snapshot()), expected);
    EXPECT_TRUE(run_is(8, 25, kItems[1].label, kSelectedAttr));
}

TEST_F(Menu, WithoutShadowOnlyTheFrame) {
    fill_pattern();
    Grid before = snapshot();
    menu.box_style = screen::kBoxSingle;
    menu.shadow = false;
    run({kEnter});
    EXPECT_TRUE(run_is(6, 23, "\xDA", kFrameAttr));  // the style reaches draw_box
    EXPECT_TRUE(run_is(14, 56, "\xD9", kFrameAttr));
    for (auto [r, c] : changed_cells(before, snapshot())) {
        EXPECT_TRUE(r >= 6 && r <= 14 && c >= 23 && c <= 56) << r << "," << c;
    }
}

TEST_F(Menu, FrameAndShadowGoUnderTheLabelsInOrder) {
    // A label wider than the others sets the width for all.
    const screen::MenuItem items[] = {{"ab", "a"}, {"abcdef", "b"}};
    push_keys({kEnter});
    int sel = 0;
    screen::run_menu({.top = 3,
                      .left = 5,
                      .items = items,
                      .box_style = screen::kBoxDouble,
                      .exit_keys = "\x1b",
                      .side_exit = false,
                      .shadow = true},
                     &sel);
    EXPECT_TRUE(run_is(2, 3, "\xC9" + std::string(8, '\xCD') + "\xBB", kFrameAttr));
    EXPECT_TRUE(run_is(3, 3, "\xBA ", kFrameAttr));
    EXPECT_TRUE(run_is(3, 5, "ab", kSelectedAttr));
    EXPECT_TRUE(run_is(3, 7, "     \xBA", kFrameAttr));  // inside cleared past the short label
    EXPECT_TRUE(run_is(4, 5, "abcdef", kItemAttr));
    EXPECT_TRUE(run_is(6, 2, std::string(10, '\xB1'), kShadowAttr));
    EXPECT_TRUE(run_is(6, 12, " ", 0x07));  // the shadow stops at left + w
}

}  // namespace
