/*
 * Runs the field editor against a headless screen and keyboard and checks what an edit leaves
 * behind: the returned key code, the buffer, the beep count, the cursor and the screen cells. Keys
 * are queued first, then one edit_field call consumes them until one ends the edit. Other
 * edit_field overloads change settings that last from call to call, so the fixture sets the exit
 * keys and resets the rest before each test. Two parameterised suites cover keystrokes and the
 * exit key table. Tests of the screen in the middle of an edit press a refused key and take a
 * snapshot from the tick callback that its beep polls.
 */
#include "screen/field_editor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "screen/primitives.h"
#include "support/screen_helpers.h"
#include "video/grid.h"
#include "video/headless.h"

namespace {

using namespace screen_test;

using screen::Characters;
using screen::EditReset;

// Rows and columns count from 0, so the field starts at index 10 * 80 + 20 = 820 of an 80-column
// Grid.
constexpr int kRow = 10;
constexpr int kStart = 20;
constexpr Characters kText = Characters::any;
constexpr Characters kDigits = Characters::digits;
// The defaults, distinct so text, fill and echo can be told apart.
constexpr std::uint8_t kTextAttr = 0x07;
// Colours of a character just typed in insert mode, seen until the field is next redrawn.
constexpr std::uint8_t kEchoAttr = 0x0F;
constexpr std::uint8_t kFillAttr = 0x02;
// Colours of the INS indicator, which by default sits on row 24, columns 70 to 72.
constexpr std::uint8_t kIndicatorAttr = 0x0E;

// The forms' exit keys but Esc.
constexpr char kFormKeys[] = {video::kKeyEnter,     video::kScanF1,       video::kKeyTab,
                              video::kScanAltEnter, video::kScanShiftTab, video::kScanDown,
                              video::kScanUp};

// Gives each test known editor settings, and a buffer that outlives the edit so its bytes can be
// examined afterwards.
class FieldEditor : public ScreenTest {
  protected:
    void SetUp() override {
        ScreenTest::SetUp();
        // The span overload copies nothing that the tests rely on locally: kFormKeys is a
        // namespace constant and lives for the whole run.
        screen::edit_field(screen::EditExitKeys{kFormKeys});
        // The reset comes after the exit keys and does not remove them: Tab, F1 and the arrows
        // still end edits in the tests that follow. It also puts Enter back in slot 17, which the
        // ExitTable cases depend on.
        screen::edit_field(EditReset{});
    }

    // Edits `text` in a field of max_length at (kRow, kStart); the buffer
    // keeps its bytes after the text 0, as callers must supply it.
    int edit(Characters takes, int max_length, const std::string& text,
             const std::vector<Key>& keys) {
        // One byte more than the field holds, for the terminator: a field of 8 gets 9 bytes.
        // Assigning afresh also wipes whatever an earlier edit in the same test left.
        buffer.assign(static_cast<std::size_t>(max_length) + 1, '\0');
        // The copy is not bounded by the buffer, so the text must be no longer than max_length.
        std::memcpy(buffer.data(), text.data(), text.size());
        // The keys have to be waiting before the call, since edit_field returns only when one of
        // them ends the edit. The last key of a list must therefore be an exit key.
        push_keys(keys);
        return screen::edit_field(screen::FieldEdit{.row = kRow,
                                                    .column = kStart,
                                                    .length = max_length,
                                                    .buffer = buffer.data(),
                                                    .takes = takes});
    }
    // Stops at the first zero byte, so it says nothing about leftovers beyond the terminator;
    // EditKeys checks those separately.
    std::string text() const { return std::string(buffer.data()); }

    std::vector<char> buffer;
};

// One edit from start to finish: the field and its first text, the keys pressed, and everything
// expected once the last key has ended it.
struct EditCase {
    // Becomes part of the test's name, so it must be unique within its suite and hold only
    // letters, digits or underscores, as GoogleTest requires.
    const char* name;
    Characters takes;
    int max_length;
    std::string initial;
    std::vector<Key> keys;
    // The code of the key that ended the edit: the character code for an ASCII key (Enter 13, Tab
    // 9), the scan code for an extended one (F1 59, Up 72, Down 80).
    int result;
    std::string text;
    // Compared with the total count, not a difference, which works because each case makes a
    // single edit.
    int beeps;
    int cursor;  // columns right of the start when the edit ends
};
// GoogleTest finds this by argument-dependent lookup and prints the case name in failures instead
// of a dump of the struct's bytes.
void PrintTo(const EditCase& c, std::ostream* os) {
    *os << c.name;
}

class EditKeys : public FieldEditor, public ::testing::WithParamInterface<EditCase> {};

TEST_P(EditKeys, EndsWithTheKeyAndTheEditedText) {
    const EditCase& ec = GetParam();
    // The pattern, the hidden cursor and the snapshot must precede the edit: the pattern gives
    // stray writes something to differ from, and the snapshot is what they are compared with.
    fill_pattern();
    // Hidden beforehand so that the shape check below shows the edit leaves the cursor shape as it
    // found it.
    screen::hide_cursor();
    Grid before = snapshot();

    EXPECT_EQ(edit(ec.takes, ec.max_length, ec.initial, ec.keys), ec.result);
    EXPECT_EQ(text(), ec.text);
    // Begins just past the terminator. When "abc" in a field of 8 becomes "bc", bytes 3 to 8 are
    // checked, which catches an old character left behind by a deletion. A full field has no such
    // bytes and the loop does not run.
    for (int i = static_cast<int>(ec.text.size()) + 1; i <= ec.max_length; ++i) {
        EXPECT_EQ(buffer[i], '\0') << "byte " << i << " after the text";
    }
    EXPECT_EQ(video::headless_beep_count(), ec.beeps);
    // The cursor may stand one column past the field: after End in a full field of 5 it is at
    // kStart + 5.
    EXPECT_EQ(cursor(), std::make_pair(kRow, kStart + ec.cursor));
    EXPECT_EQ(video::video_cursor_shape(), video::kCursorHidden);

    // The field shows the text in the text colours over fill underscores.
    int length = static_cast<int>(ec.text.size());
    EXPECT_TRUE(run_is(kRow, kStart, ec.text, kTextAttr));
    // For a full field the expected run is empty, as max_length - length is 0.
    EXPECT_TRUE(run_is(kRow, kStart + length, std::string(ec.max_length - length, '_'), kFillAttr));
    for (auto [r, c] : changed_cells(before, snapshot())) {
        bool field = r == kRow && c >= kStart && c < kStart + ec.max_length;
        // The indicator cells are allowed to change in each case, whether or not it presses Ins;
        // InsIndicator checks what they show.
        bool indicator = r == 24 && c >= 70 && c <= 72;
        EXPECT_TRUE(field || indicator) << "changed outside the field: " << r << "," << c;
    }
}

// An extended key that is not in kFormKeys, so pressing it must beep.
const Key kF2 = ext(60);
// Repeats a key to push past a limit: five Rights on "abc" are two more than the text allows, so a
// following 'd' still lands in column 3 and gives "abcd".
std::vector<Key> times(int n, Key key) {
    return std::vector<Key>(n, key);
}

// Typing overwrites until Ins switches the mode. Del removes the character under the cursor and
// Backspace the one to its left: on "abc", Right, Right, Backspace gives "ac" with the cursor at
// 1. In insert mode, Right, X, Y gives "aXYbc" with the cursor at 3. Moves and deletions that have
// nowhere to go are silent, while refused keys beep. A full field refuses any insertion, but can
// still be overwritten before its end: typing "abcdefg" into 5 cells keeps "abcde" and beeps
// twice, for f and g.
INSTANTIATE_TEST_SUITE_P(
    TextField, EditKeys,
    ::testing::Values(
        EditCase{"EnterAtOnce", kText, 8, "abc", {kEnter}, 13, "abc", 0, 0},
        EditCase{"EmptyField", kText, 4, "", {kEnter}, 13, "", 0, 0},
        EditCase{"OverwriteReplaces", kText, 8, "abc", {ascii('X'), kEnter}, 13, "Xbc", 0, 1},
        EditCase{
            "OverwriteExtendsAtEnd", kText, 8, "abc", {kEnd, ascii('d'), kEnter}, 13, "abcd", 0, 4},
        EditCase{"LeftThenOverwrite",
                 kText,
                 8,
                 "abc",
                 {kEnd, kLeft, kLeft, ascii('Z'), kEnter},
                 13,
                 "aZc",
                 0,
                 2},
        EditCase{"RightStopsAtEndOfText", kText, 8, "abc",
                 times(5, kRight) + typed("d") + std::vector{kEnter}, 13, "abcd", 0, 4},
        EditCase{"LeftStopsAtStart", kText, 8, "abc", {kLeft, ascii('Q'), kEnter}, 13, "Qbc", 0, 1},
        EditCase{"HomeReturnsToStart",
                 kText,
                 8,
                 "abc",
                 {kEnd, kHome, ascii('Z'), kEnter},
                 13,
                 "Zbc",
                 0,
                 1},
        EditCase{"DelAtStart", kText, 8, "abc", {kDel, kEnter}, 13, "bc", 0, 0},
        EditCase{
            "DelUnderLastCharacter", kText, 8, "abc", {kEnd, kLeft, kDel, kEnter}, 13, "ab", 0, 2},
        EditCase{"DelAtEndDoesNothing", kText, 8, "abc", {kEnd, kDel, kEnter}, 13, "abc", 0, 3},
        EditCase{
            "BackspaceAtStartDoesNothing", kText, 8, "abc", {kBackspace, kEnter}, 13, "abc", 0, 0},
        EditCase{"BackspaceAtEnd", kText, 8, "abc", {kEnd, kBackspace, kEnter}, 13, "ab", 0, 2},
        EditCase{"BackspaceInside",
                 kText,
                 8,
                 "abc",
                 {kRight, kRight, kBackspace, kEnter},
                 13,
                 "ac",
                 0,
                 1},
        EditCase{"InsertAtStart", kText, 8, "abc", {kIns, ascii('X'), kEnter}, 13, "Xabc", 0, 1},
        EditCase{"InsertInside",
                 kText,
                 8,
                 "abc",
                 {kIns, kRight, ascii('X'), ascii('Y'), kEnter},
                 13,
                 "aXYbc",
                 0,
                 3},
        EditCase{
            "InsertAtEnd", kText, 8, "abc", {kIns, kEnd, ascii('d'), kEnter}, 13, "abcd", 0, 4},
        EditCase{"InsertModeDelete", kText, 8, "abc", {kIns, kRight, kDel, kEnter}, 13, "ac", 0, 1},
        EditCase{"InsTwiceIsOverwriteAgain",
                 kText,
                 8,
                 "abc",
                 {kIns, kIns, ascii('X'), kEnter},
                 13,
                 "Xbc",
                 0,
                 1},
        EditCase{"EscIsRefused", kText, 8, "abc", {kEsc, kEnter}, 13, "abc", 1, 0},
        EditCase{"ControlCharacterIsRefused", kText, 8, "abc", {ascii(1), kEnter}, 13, "abc", 1, 0},
        EditCase{"UnlistedExtendedKeysBeep",
                 kText,
                 8,
                 "abc",
                 {kPgUp, kPgDn, kF2, kEnter},
                 13,
                 "abc",
                 3,
                 0},
        EditCase{"HighBytesAreText",
                 kText,
                 8,
                 "abc",
                 {ascii(0xE1), ascii(0xFF), kEnter},
                 13,
                 "\xE1\xFF"
                 "c",
                 0,
                 2},
        EditCase{"CapitalHIsTextWhileThereIsRoom",
                 kText,
                 8,
                 "abc",
                 {ascii('H'), kEnter},
                 13,
                 "Hbc",
                 0,
                 1},
        EditCase{"TabEnds", kText, 8, "abc", {kRight, kTab}, 9, "abc", 0, 1},
        EditCase{"F1Ends", kText, 8, "abc", {kF1}, 59, "abc", 0, 0},
        EditCase{"UpEnds", kText, 8, "abc", {kUp}, 72, "abc", 0, 0},
        EditCase{"DownEnds", kText, 8, "abc", {kDown}, 80, "abc", 0, 0},
        EditCase{"ShiftTabEnds", kText, 8, "abc", {kShiftTab}, 15, "abc", 0, 0},
        EditCase{"Code28Ends", kText, 8, "abc", {ext(28)}, 28, "abc", 0, 0},
        // A listed code ends the edit only as its own kind of key: Tab and
        // Enter as ASCII, 28 as an extended key.
        EditCase{"ScanCode9IsNotTab", kText, 8, "abc", {ext(9), kEnter}, 13, "abc", 1, 0},
        EditCase{"ScanCode13IsNotEnter", kText, 8, "abc", {ext(13), kTab}, 9, "abc", 1, 0},
        EditCase{"Ascii28IsNotCode28", kText, 8, "abc", {ascii(28), kEnter}, 13, "abc", 1, 0},
        EditCase{"ExitInInsertMode", kText, 8, "abc", {kIns, ascii('X'), kDown}, 80, "Xabc", 0, 1},
        // Full fields.
        EditCase{"FullTypingAfterLastCellBeeps",
                 kText,
                 5,
                 "abcde",
                 {kEnd, ascii('X'), kEnter},
                 13,
                 "abcde",
                 1,
                 5},
        EditCase{
            "FullOverwriteBeforeEnd", kText, 5, "abcde", {ascii('X'), kEnter}, 13, "Xbcde", 0, 1},
        EditCase{
            "FullInsertBeeps", kText, 5, "abcde", {kIns, ascii('X'), kEnter}, 13, "abcde", 1, 0},
        EditCase{"FullBackspaceClearsLastCell",
                 kText,
                 5,
                 "abcde",
                 {kEnd, ascii('X'), kBackspace, kEnter},
                 13,
                 "abcd",
                 1,
                 4},
        EditCase{"FullRightStopsAtEndColumn",
                 kText,
                 5,
                 "abcde",
                 {kEnd, kRight, kEnter},
                 13,
                 "abcde",
                 0,
                 5},
        // After the last cell a character is refused, even one that shares a
        // listed scan code; Tab and Enter still end the edit there.
        EditCase{"FullCapitalHIsNotUp",
                 kText,
                 5,
                 "abcde",
                 {kEnd, ascii('H'), kEnter},
                 13,
                 "abcde",
                 1,
                 5},
        EditCase{"FullSemicolonIsNotF1",
                 kText,
                 5,
                 "abcde",
                 {kEnd, ascii(';'), ascii('P'), kTab},
                 9,
                 "abcde",
                 2,
                 5},
        EditCase{"FullSpaceBeeps", kText, 5, "abcde", {kEnd, ascii(' '), kTab}, 9, "abcde", 1, 5},
        EditCase{"NeverGrowsPastMaximum", kText, 5, "", typed("abcdefg") + std::vector{kEnter}, 13,
                 "abcde", 2, 5}),
    [](const auto& info) { return std::string(info.param.name); });

// The same editing rules with only digits accepted. Whether a code is a character or an extended
// key decides its fate: 15 and 28 sent as characters beep twice, then the extended Shift-Tab ends
// the edit with 15. Digits are kept as text, so overwriting "12" with 0 and 9 leaves "09", leading
// zero included.
INSTANTIATE_TEST_SUITE_P(
    NumericField, EditKeys,
    ::testing::Values(
        EditCase{"DigitsAppend", kDigits, 5, "12", {kEnd, ascii('3'), kEnter}, 13, "123", 0, 3},
        EditCase{
            "DigitsOverwrite", kDigits, 5, "12", {ascii('0'), ascii('9'), kEnter}, 13, "09", 0, 2},
        EditCase{"DigitsInsert", kDigits, 5, "12", {kIns, ascii('9'), kEnter}, 13, "912", 0, 1},
        EditCase{"Backspace", kDigits, 5, "12", {kEnd, kBackspace, kEnter}, 13, "1", 0, 1},
        EditCase{"LetterRefused", kDigits, 5, "12", {ascii('a'), kEnter}, 13, "12", 1, 0},
        EditCase{"SpaceRefused", kDigits, 5, "12", {ascii(' '), kEnter}, 13, "12", 1, 0},
        EditCase{"CapitalOIsNotListed", kDigits, 5, "12", {ascii('O'), kEnter}, 13, "12", 1, 0},
        // A refused character beeps even when its code is a listed scan code.
        EditCase{"CapitalHIsNotUp", kDigits, 5, "12", {kRight, ascii('H'), kEnter}, 13, "12", 1, 1},
        EditCase{"CapitalPIsNotDown", kDigits, 5, "12", {kEnd, ascii('P'), kEnter}, 13, "12", 1, 2},
        EditCase{"SemicolonIsNotF1", kDigits, 5, "12", {ascii(';'), kF1}, 59, "12", 1, 0},
        EditCase{"ShiftTabAndCode28AsCharacters",
                 kDigits,
                 5,
                 "12",
                 {ascii(15), ascii(28), kShiftTab},
                 15,
                 "12",
                 2,
                 0},
        EditCase{"TabEnds", kDigits, 5, "12", {kTab}, 9, "12", 0, 0},
        EditCase{"FullDigitBeeps", kDigits, 3, "123", {kEnd, ascii('4'), kEnter}, 13, "123", 1, 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FieldEditor, StartDrawsFillThenTextAndLeavesTheCursorAtTheStart) {
    fill_pattern();
    std::optional<Grid> during;
    std::optional<std::pair<int, int>> cursor_then;
    // A refused key beeps; the beep's wait lets the test look at the screen mid-edit.
    video::headless_set_ticks([&, tick = std::uint32_t{0}]() mutable {
        // Only the first call is recorded, so later polls cannot replace the picture taken during
        // the beep with a later one.
        if (!during) {
            during = snapshot();
            cursor_then = cursor();
        }
        // The clock has to move on with each call, or a wait for ticks to pass would not finish.
        return tick++;
    });
    EXPECT_EQ(edit(kText, 6, "ab", {kEsc, kEnter}), 13);
    // Stops the test if the callback never ran; the lines below would otherwise dereference empty
    // optionals.
    ASSERT_TRUE(during.has_value());
    EXPECT_EQ(*cursor_then, std::make_pair(kRow, kStart));
    EXPECT_EQ((*during)[kRow * 80 + kStart].ch, 'a');
    // With "ab" in the field, offsets 0 and 1 hold text and offset 2 is the first fill cell.
    EXPECT_EQ((*during)[kRow * 80 + kStart + 2].ch, '_');
    EXPECT_EQ((*during)[kRow * 80 + kStart + 2].attr, kFillAttr);
}

TEST_F(FieldEditor, InsertedCharacterShowsInEchoColoursUntilTheNextRedraw) {
    std::optional<Grid> during;
    // The callback refers to locals of this test, so it may be called only while the test is
    // running.
    video::headless_set_ticks([&, tick = std::uint32_t{0}]() mutable {
        if (!during)
            during = snapshot();
        return tick++;
    });
    // Esc beeps without a redraw, so the echo is still there during its beep.
    EXPECT_EQ(edit(kText, 8, "abc", {kIns, kRight, ascii('X'), kEsc, kEnter}), 13);
    ASSERT_TRUE(during.has_value());
    // Right moves the cursor to offset 1, so X appears there and pushes b to offset 2. Only the
    // new cell has the echo colours; the shifted text keeps the normal ones.
    EXPECT_EQ((*during)[kRow * 80 + kStart + 1].ch, 'X');
    EXPECT_EQ((*during)[kRow * 80 + kStart + 1].attr, kEchoAttr);
    EXPECT_EQ((*during)[kRow * 80 + kStart + 2].attr, kTextAttr);
    EXPECT_TRUE(run_is(kRow, kStart, "aXbc", kTextAttr));  // Enter redrew it
}

// The field's colours are the labels' colours; a terminal without colours
// is told which cells are the field being edited, and only while it is.
TEST_F(FieldEditor, TheFieldBeingEditedIsMarkedWhileItIsEdited) {
    // Scans the whole screen rather than the field alone, so a mark on any other cell also fails
    // the comparison.
    auto marked_cells = [] {
        std::vector<std::pair<int, int>> cells;
        for (int r = 0; r < 25; ++r) {
            for (int c = 0; c < 80; ++c) {
                if (video::video_emphasised(r, c))
                    cells.emplace_back(r, c);
            }
        }
        return cells;
    };
    std::optional<std::vector<std::pair<int, int>>> during;
    video::headless_set_ticks([&, tick = std::uint32_t{0}]() mutable {
        if (!during)
            during = marked_cells();
        return tick++;
    });
    // The field takes digits only, so 'x' is refused without altering "12", and its beep triggers
    // the callback.
    EXPECT_EQ(edit(kDigits, 5, "12", {ascii('x'), kEnter}), 13);  // the 'x' beeps mid-edit
    ASSERT_TRUE(during.has_value());
    // All five cells are expected, including the three that show fill, and in column order because
    // marked_cells scans left to right and the vectors are compared in order.
    std::vector<std::pair<int, int>> field;
    for (int c = kStart; c < kStart + 5; ++c)
        field.emplace_back(kRow, c);
    EXPECT_EQ(*during, field);
    EXPECT_TRUE(marked_cells().empty()) << "still marked after the edit";
}

TEST_F(FieldEditor, InsIndicator) {
    fill_pattern();
    // Ends the edit while insert mode is on, so INS stays on the screen for the next edit to find.
    edit(kText, 8, "abc", {kIns, kEnter});
    EXPECT_TRUE(run_is(24, 70, "INS", kIndicatorAttr));
    // A new edit starts in overwrite mode and leaves the indicator alone.
    EXPECT_EQ(edit(kText, 8, "abc", {ascii('X'), kEnter}), 13);
    EXPECT_EQ(text(), "Xbc");
    EXPECT_TRUE(run_is(24, 70, "INS", kIndicatorAttr));

    // INS is still displayed from the first edit, yet this edit begins in overwrite mode: the
    // first Ins turns insert on and the second turns it off, writing three blanks in the indicator
    // colours.
    edit(kText, 8, "abc", {kIns, kIns, kEnter});
    EXPECT_TRUE(run_is(24, 70, "   ", kIndicatorAttr));
    EXPECT_TRUE(run_is(kRow, kStart, "abc", kTextAttr));
}

TEST_F(FieldEditor, FormsConfiguration) {
    using screen::colours;
    // Gives the editor the colours from screen::colours, with text and fill alike and the
    // indicator moved from column 70 to 76.
    screen::edit_field(screen::EditColours{.text = {colours.field_fg, colours.field_bg},
                                           .echo = {colours.field_echo_fg, colours.field_echo_bg}});
    screen::edit_field(screen::EditFill{.fill = {colours.field_fg, colours.field_bg}});
    screen::edit_field(screen::EditIndicator{
        .colours = {colours.bar_fg, colours.bar_bg}, .row = 24, .column = 76});
    EXPECT_EQ(edit(kDigits, 5, "42", {kIns, kDown}), 80);
    // Text and fill now share one attribute, so "42___" can be checked as a single run. In 0x1F
    // the high four bits are background 1 and the low four are foreground 15.
    EXPECT_TRUE(run_is(kRow, kStart, "42___", 0x1F));
    EXPECT_TRUE(run_is(24, 76, "INS", 0x1F));
    // The default indicator position must stay blank once the indicator has been moved.
    EXPECT_EQ(video::headless_text(24, 70, 3), "   ");
}

// One exit key list and the keys tried against it. Each key before the last is expected to be
// refused, so beeps equals the number of keys minus one.
struct TableCase {
    const char* name;
    std::vector<char> list;  // the exit keys, from slot 0
    bool reset_after;        // EditReset after them
    std::vector<Key> keys;   // the last one ends the edit
    int result;
    int beeps;
};
void PrintTo(const TableCase& c, std::ostream* os) {
    *os << c.name;
}

class ExitTable : public FieldEditor, public ::testing::WithParamInterface<TableCase> {};

TEST_P(ExitTable, ExitKeyCounts) {
    const TableCase& tc = GetParam();
    // Replaces the form keys that SetUp listed. SetUp's reset has already put Enter in slot 17,
    // and that Enter is what the shorter lists leave in force.
    screen::edit_field(screen::EditExitKeys{tc.list});
    // A reset at this point restores Enter in slot 17 even if the list has just put another key
    // there.
    if (tc.reset_after)
        screen::edit_field(EditReset{});
    EXPECT_EQ(edit(kText, 8, "abc", tc.keys), tc.result);
    EXPECT_EQ(video::headless_beep_count(), tc.beeps);
}

// Builds a list of count bytes, zero except for the given slots: slots({{0, 9}, {17, 81}}, 18) has
// Tab first, PgDn last and sixteen zeros between. Each slot number must be below count, as the
// index is not checked.
std::vector<char> slots(std::initializer_list<std::pair<int, char>> set, std::size_t count) {
    std::vector<char> list(count, 0);
    for (auto [slot, code] : set)
        list[static_cast<std::size_t>(slot)] = code;
    return list;
}

// Slots count from 0 while the case names count from 1, so the seventeenth slot is slot 16 and a
// list of 18 is the first to reach Enter's slot 17. With an empty list, Tab, Up, F1 and code 28
// each beep, which makes 4, and Enter then returns 13.
INSTANTIATE_TEST_SUITE_P(
    Counts, ExitTable,
    ::testing::Values(
        // Count 0 empties slots 0..16; Enter in slot 17 remains.
        TableCase{"ZeroLeavesOnlyEnter", {}, false, {kTab, kUp, kF1, ext(28), kEnter}, 13, 4},
        // Each listed code keeps its kind: Esc ends as the ASCII key only, 16
        // (Alt-Q) as the extended key only, never as the Ctrl-P that shares it.
        TableCase{"EscIsAnAsciiKey", {27}, false, {ext(27), kEsc}, 27, 1},
        TableCase{"OtherCodesAreExtendedKeys", {16}, false, {ascii(16), ext(16)}, 16, 1},
        // A shorter list clears the slots the longer one had filled.
        TableCase{"ShorterListClearsTheRest", {9, 59}, false, {kUp, kDown, kF1}, 59, 2},
        // Slot 16 is cleared by every call, so a key put there never works.
        TableCase{
            "SeventeenthSlotNeverWorks", slots({{0, 9}, {16, 73}}, 17), false, {kPgUp, kTab}, 9, 1},
        TableCase{
            "SeventeenthSlotEvenAfterReset", slots({{16, 73}}, 17), true, {kPgUp, kEnter}, 13, 1},
        // Count 18 replaces Enter in slot 17 ...
        TableCase{
            "EighteenReplacesEnter", slots({{0, 9}, {17, 81}}, 18), false, {kEnter, kPgDn}, 81, 1},
        // ... until the next reset.
        TableCase{
            "ResetBringsEnterBack", slots({{0, 9}, {17, 81}}, 18), true, {kPgDn, kEnter}, 13, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Each settings call sets its own group and leaves the others as they were.
TEST_F(FieldEditor, ASettingsCallChangesOnlyItsOwn) {
    // Two slots, with Tab in the first, replace the whole form list, which is why Up beeps below.
    const std::vector<char> list = slots({{0, 9}}, 2);
    screen::edit_field(screen::EditExitKeys{list});
    screen::edit_field(screen::EditFill{.fill = {screen::kRed, screen::kBlack}});
    char scratch[] = "xy";
    // Clearing unrelated bytes goes through the same overloaded name, and must not disturb the
    // settings made just before it.
    screen::edit_field(screen::EditClear{scratch});
    fill_pattern();
    // Ins and 'c' turn "ab" into "cab", Up is refused with a beep, and Tab ends the edit with 9.
    // That leaves one fill cell of the four to show the new colour.
    EXPECT_EQ(edit(kText, 4, "ab", {kIns, ascii('c'), kUp, kTab}), 9);
    EXPECT_TRUE(run_is(kRow, kStart, "cab", kTextAttr));
    // 0x04 is red on black, from the EditFill call; text and indicator keep their defaults.
    EXPECT_TRUE(run_is(kRow, kStart + 3, "_", 0x04));
    EXPECT_TRUE(run_is(24, 70, "INS", kIndicatorAttr));
    EXPECT_EQ(video::headless_beep_count(), 1);  // Up is no longer an exit key
}

// The characters a field takes beside text and digits: refused ones beep and
// change nothing, as in a numeric field.
TEST_F(FieldEditor, AFieldTakesOnlyItsCharacters) {
    struct Case {
        screen::Characters takes;
        const char* typed;
        const char* text;
        int beeps;
    };
    // The beeps are the characters refused. Of the eight in "Ab 9:/.-", digits takes only the 9
    // and refuses 7, while letters_and_digits takes A, b and 9 and refuses 5. The last case takes
    // digits, colon, slash and point, and refuses the space and the a.
    const Case cases[] = {
        {screen::Characters::any, "Ab 9:/.-", "Ab 9:/.-", 0},
        {screen::Characters::digits, "Ab 9:/.-", "9", 7},
        {screen::Characters::letters_and_digits, "Ab 9:/.-", "Ab9", 5},
        {screen::Characters::ftn_address, "1:2/3.4 a", "1:2/3.4", 2},
    };
    for (const Case& c : cases) {
        // The beep count runs on through the loop, so each case is judged by the difference from
        // this starting value.
        const int beeps_before = video::headless_beep_count();
        // Twenty cells and a terminator, zeroed again so that no case starts with the text of the
        // one before.
        buffer.assign(21, '\0');
        push_keys(typed(c.typed) + std::vector<Key>{kEnter});
        EXPECT_EQ(screen::edit_characters(c.takes, kRow, kStart, 20, buffer.data()), 13) << c.typed;
        EXPECT_EQ(text(), c.text) << static_cast<int>(c.takes);
        EXPECT_EQ(video::headless_beep_count() - beeps_before, c.beeps)
            << static_cast<int>(c.takes);
    }
}

TEST_F(FieldEditor, ClearZeroesItsBytes) {
    char text[] = "abcdef";
    // The span covers only the first three bytes, so d, e and f must survive.
    screen::edit_field(screen::EditClear{std::span(text, 3)});
    // Both strings are built with an explicit length of 6, because construction from a plain C
    // string would stop at the first zero and compare nothing after it.
    EXPECT_EQ(std::string(text, 6), std::string("\0\0\0def", 6));
}

}  // namespace
