/*
 * Turns curses key codes and typed characters into DOS keys, and decides how much input after an
 * Esc belongs to it. The decoders keep no state between calls: the caller gathers units while
 * escape_wants_more returns true, then passes them to decode_escape, which reports through `used`
 * how many it took. Input without a DOS counterpart becomes either kScanRefused, which still
 * counts as a key, or kNoKey, which is dropped silently.
 */
#include "video/key_decode.h"

#include <curses.h>

#include <optional>

#include "video/cp437.h"
#include "video/keys.h"

namespace video {

namespace {

constexpr Key scan(int code) {
    return extended_key(code);
}
constexpr Key ascii(int code) {
    return ascii_key(code);
}
constexpr Key kNoKey{Key::none, 0};

struct KeyCodeMapping {
    int code;
    Key key;
};
const KeyCodeMapping kKeyCodes[] = {
    {KEY_ENTER, ascii(kKeyEnter)},
    {KEY_BACKSPACE, ascii(kKeyBackspace)},
    {KEY_BTAB, scan(kScanShiftTab)},
    {KEY_HOME, scan(kScanHome)},
    {KEY_A1, scan(kScanHome)},
    {KEY_SHOME, scan(kScanHome)},
    {KEY_UP, scan(kScanUp)},
    {KEY_PPAGE, scan(kScanPgUp)},
    {KEY_A3, scan(kScanPgUp)},
    {KEY_SPREVIOUS, scan(kScanPgUp)},
    {KEY_LEFT, scan(kScanLeft)},
    {KEY_SLEFT, scan(kScanLeft)},
    {KEY_B2, scan(kScanKeypad5)},
    {KEY_RIGHT, scan(kScanRight)},
    {KEY_SRIGHT, scan(kScanRight)},
    {KEY_END, scan(kScanEnd)},
    {KEY_C1, scan(kScanEnd)},
    {KEY_SEND, scan(kScanEnd)},
    {KEY_DOWN, scan(kScanDown)},
    {KEY_NPAGE, scan(kScanPgDn)},
    {KEY_C3, scan(kScanPgDn)},
    {KEY_SNEXT, scan(kScanPgDn)},
    {KEY_IC, scan(kScanIns)},
    {KEY_SIC, scan(kScanIns)},
    {KEY_DC, scan(kScanDel)},
    {KEY_SDC, scan(kScanDel)},
    {KEY_MOUSE, kNoKey},
};

// Terminals report Shift, Ctrl and Alt with F1-F12 as F13-F24, F25-F36 and
// F49-F60; the PC has codes for all of those. The fourth group has none.
constexpr int kFunctionKeysPerGroup = 12;
// Indexed by (n - 1) / 12 for function key Fn; -1 marks the group without PC codes. F11 and F12
// need their own table because their scan codes do not follow F10's.
constexpr int kFirstOfGroup[5] = {kScanF1, kScanShiftF1, kScanCtrlF1, -1, kScanAltF1};
constexpr int kElevenOfGroup[5] = {kScanF11, kScanShiftF11, kScanCtrlF11, -1, kScanAltF11};

// Parameter and intermediate bytes of a control sequence; a byte outside
// them ends it (a final byte is 0x40..0x7E).
bool continues_sequence(const InputUnit& u) {
    return !u.is_code && u.value >= 0x20 && u.value <= 0x3F;
}

// Bounds an unterminated sequence. escape_wants_more gives up at 65 units, '[' included, and
// decode_escape swallows at most the same 65, so the two must change together.
constexpr std::size_t kLongestSequence = 64;

}  // namespace

Key decode_keycode(int code) {
    for (const KeyCodeMapping& m : kKeyCodes) {
        if (m.code == code)
            return m.key;
    }
    // The upper bound keeps `group` at 4 or less, inside both tables.
    if (code >= KEY_F(1) && code <= KEY_F(60)) {
        const int n = code - KEY_F(1);
        const int group = n / kFunctionKeysPerGroup;
        const int f = n % kFunctionKeysPerGroup;
        if (kFirstOfGroup[group] < 0)
            return scan(kScanRefused);
        // KEY_F(24) gives n = 23, group 1, f = 11, hence 135 + 11 - 10 = 136, Shift-F12.
        return scan(f < 10 ? kFirstOfGroup[group] + f : kElevenOfGroup[group] + f - 10);
    }
    return scan(kScanRefused);
}

Key decode_char(char32_t ch, bool cp437_bytes) {
    if (ch == 0)
        return scan(kScanCtrlAt);  // as the PC gives Ctrl-2
    if (ch == '\r' || ch == '\n')
        return ascii(kKeyEnter);
    if (ch == 127 || ch == kKeyBackspace)
        return ascii(kKeyBackspace);
    // Must follow the tests above, or 127 and LF would pass through as raw codes.
    if (ch < 128 || (cp437_bytes && ch < 256))
        return ascii(static_cast<int>(ch));
    if (std::optional<std::uint8_t> byte = typed_cp437(ch))
        return ascii(*byte);
    return scan(kScanRefused);
}

bool escape_wants_more(std::span<const InputUnit> after_esc) {
    if (after_esc.empty() || after_esc[0].is_code)
        return false;
    // Exactly one unit completes a sequence begun with 'O'.
    if (after_esc[0].value == 'O')
        return after_esc.size() == 1;
    if (after_esc[0].value != '[')
        return false;
    if (after_esc.size() > kLongestSequence)
        return false;
    for (std::size_t i = 1; i < after_esc.size(); ++i) {
        if (!continues_sequence(after_esc[i]))
            return false;
    }
    return true;
}

Key decode_escape(std::span<const InputUnit> after_esc, std::size_t& used) {
    used = 0;
    if (after_esc.empty())
        return ascii(kKeyEsc);
    const InputUnit& first = after_esc[0];
    used = 1;
    // A resize arriving after Esc leaves the Esc a plain key, yet its unit still counts in `used`.
    if (first.is_code)
        return first.value == static_cast<std::uint32_t>(KEY_RESIZE) ? ascii(kKeyEsc) : kNoKey;
    switch (first.value) {
        case '\t':
            return scan(kScanShiftTab);
        case kKeyEsc:
            used = 0;  // the second Esc is a key of its own
            return ascii(kKeyEsc);
        case '[':
            while (used < after_esc.size() && used <= kLongestSequence) {
                // The increment also takes the unit that ends the sequence: "[1;5A" leaves `used`
                // at 5.
                if (!continues_sequence(after_esc[used++]))
                    break;
            }
            return kNoKey;
        case 'O':
            // With nothing after it, the 'O' alone is swallowed.
            used = after_esc.size() > 1 ? 2 : 1;
            return kNoKey;
        default:
            return kNoKey;  // Alt with a character
    }
}

}  // namespace video
