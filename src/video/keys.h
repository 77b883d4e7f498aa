// The keyboard as DOS reports it: one read gives an ASCII code from 1 to 255,
// or 0 and then a second read gives the extended scan code. read_key
// (video/grid.h) turns the two into one event; menus and the field editor
// hand a key on as one number that does not say which it was.
#pragma once

namespace video {

// One keystroke: an ASCII code or an extended scan code, and which it is.
struct Key {
    enum Kind { none, ascii, extended } kind;
    int value;
    bool operator==(const Key&) const = default;
};

constexpr Key ascii_key(int code) {
    return Key{Key::ascii, code};
}
constexpr Key extended_key(int scan) {
    return Key{Key::extended, scan};
}

// ASCII codes.
inline constexpr int kKeyBackspace = 8;
inline constexpr int kKeyTab = 9;
inline constexpr int kKeyEnter = 13;
inline constexpr int kKeyEsc = 27;

// Extended scan codes.
inline constexpr int kScanCtrlAt = 3;  // Ctrl-2, the NUL character
inline constexpr int kScanShiftTab = 15;
inline constexpr int kScanAltEnter = 28;  // the Enter key's own scan code
inline constexpr int kScanF1 = 59;        // F2..F10 follow: 60..68
inline constexpr int kScanHome = 71;
inline constexpr int kScanUp = 72;
inline constexpr int kScanPgUp = 73;
inline constexpr int kScanLeft = 75;
inline constexpr int kScanKeypad5 = 76;
inline constexpr int kScanRight = 77;
inline constexpr int kScanEnd = 79;
inline constexpr int kScanDown = 80;
inline constexpr int kScanPgDn = 81;
inline constexpr int kScanIns = 82;
inline constexpr int kScanDel = 83;
inline constexpr int kScanShiftF1 = 84;  // to Shift-F10 at 93
inline constexpr int kScanCtrlF1 = 94;   // to Ctrl-F10 at 103
inline constexpr int kScanAltF1 = 104;   // to Alt-F10 at 113
inline constexpr int kScanF11 = 133;     // F12 134
inline constexpr int kScanShiftF11 = 135;
inline constexpr int kScanCtrlF11 = 137;
inline constexpr int kScanAltF11 = 139;
// Given for a key the system has no use for (a character code page 437
// lacks, an unmapped function key): nothing accepts it, so it is refused
// with a beep. 0 would match the empty slots of an exit-key table.
inline constexpr int kScanRefused = 0xFF;

}  // namespace video
