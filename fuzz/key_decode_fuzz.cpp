// Key decoding on any input the terminal library can hand over: every key is
// what key_decode.h says it is, an Esc's sequence means the same however
// much more input follows it, and the terminal's read loop, fed the units as
// they come, ends having taken each of them.
//
// The input, front to back: one byte of flags (bit 0: a code page 437
// terminal), then units. A byte below 0xF0 is that character; 0xF0 and two
// bytes (little-endian) a key code from KEY_MIN up; 0xF1 and three bytes a
// character of any value up to U+10FFFF; 0xF2..0xFF are characters too.
#include <curses.h>

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

#include "fuzz_support.h"
#include "video/cp437.h"
#include "video/key_decode.h"
#include "video/keys.h"

namespace {

using video::InputUnit;
using video::Key;

constexpr std::uint8_t kCodeTag = 0xF0;
constexpr std::uint8_t kWideTag = 0xF1;
constexpr std::uint32_t kLastCharacter = 0x10FFFF;
constexpr std::uint32_t kEsc = video::kKeyEsc;
// Far more than any sequence a terminal sends: an Esc waits for no more.
constexpr std::size_t kMostAwaited = 128;

std::vector<InputUnit> units_of(std::span<const std::uint8_t> in, std::size_t at) {
    std::vector<InputUnit> units;
    while (at < in.size()) {
        const std::uint8_t tag = in[at++];
        if (tag == kCodeTag && at + 2 <= in.size()) {
            const unsigned v = in[at] | in[at + 1] << 8;
            at += 2;
            units.push_back(
                {true, static_cast<std::uint32_t>(KEY_MIN + v % (KEY_MAX - KEY_MIN + 1))});
        } else if (tag == kWideTag && at + 3 <= in.size()) {
            const std::uint32_t v = in[at] | in[at + 1] << 8 | in[at + 2] << 16;
            at += 3;
            units.push_back({false, v % (kLastCharacter + 1)});
        } else {
            units.push_back({false, tag});
        }
    }
    return units;
}

// What t_read hands on: an ASCII code 1..255, or a scan code 1..255 after a 0.
void require_deliverable(const Key& key) {
    if (key.kind == Key::none)
        return;
    fuzz::require(key.value >= 1 && key.value <= 255, "a key that is not one byte");
}

Key decode_alone(const InputUnit& u, bool cp437) {
    return u.is_code ? video::decode_keycode(static_cast<int>(u.value))
                     : video::decode_char(static_cast<char32_t>(u.value), cp437);
}

// A unit on its own, as decode_keycode and decode_char promise.
void check_unit(const InputUnit& u, bool cp437) {
    const Key key = decode_alone(u, cp437);
    require_deliverable(key);
    if (u.is_code) {
        fuzz::require(key.kind != Key::none || u.value == static_cast<std::uint32_t>(KEY_MOUSE),
                      "a key code that gives no key");
        return;
    }
    const char32_t ch = u.value;
    fuzz::require(key.kind != Key::none, "a character that gives no key");
    if (ch == 0) {
        fuzz::require(key == Key{Key::extended, video::kScanCtrlAt}, "NUL is not Ctrl-2");
    } else if (ch == '\r' || ch == '\n') {
        fuzz::require(key == Key{Key::ascii, video::kKeyEnter}, "a line end is not Enter");
    } else if (ch == 127 || ch == video::kKeyBackspace) {
        fuzz::require(key == Key{Key::ascii, video::kKeyBackspace}, "not Backspace");
    } else if (ch < 128 || (cp437 && ch < 256)) {
        fuzz::require(key == Key{Key::ascii, static_cast<int>(ch)}, "a byte that is not itself");
    } else {
        // A character that code page 437 shows is typed as that byte.
        for (int b = 128; b < 256; ++b) {
            if (video::cp437_to_unicode(static_cast<std::uint8_t>(b)) == ch) {
                fuzz::require(key == Key{Key::ascii, b}, "a glyph typed is not its byte");
                break;
            }
        }
        if (key.kind == Key::extended)
            fuzz::require(key.value == video::kScanRefused, "a character as a scan code");
    }
}

struct Decoded {
    Key key;
    std::size_t used;
    bool operator==(const Decoded&) const = default;
};

Decoded decode_escape(std::span<const InputUnit> after) {
    Decoded d{};
    d.key = video::decode_escape(after, d.used);
    return d;
}

// What followed an Esc, every prefix of it as the read loop may have it.
void check_escape(std::span<const InputUnit> after) {
    const std::size_t longest = std::min(after.size(), kMostAwaited + 1);
    std::optional<Decoded> closed;  // as it was decoded when it closed
    for (std::size_t n = 0; n <= longest; ++n) {
        const std::span<const InputUnit> have = after.first(n);
        const Decoded d = decode_escape(have);
        fuzz::require(d.used <= n, "more units used than given");
        // A lone Esc, Shift-Tab, or nothing: sequences and Alt keys give no key.
        const bool esc = d.key == Key{Key::ascii, video::kKeyEsc};
        const bool shift_tab = d.key == Key{Key::extended, video::kScanShiftTab};
        fuzz::require(esc || shift_tab || d.key.kind == Key::none, "an Esc gives another key");
        if (n == 0)
            fuzz::require(esc && d.used == 0, "a lone Esc is not Esc");
        if (d.used == 0 && n > 0)
            fuzz::require(esc && !have[0].is_code && have[0].value == kEsc,
                          "an Esc that uses nothing but is not followed by an Esc");
        if (shift_tab)
            fuzz::require(!have[0].is_code && have[0].value == '\t' && d.used == 1,
                          "Shift-Tab from other than Esc Tab");
        if (n > kMostAwaited)
            fuzz::require(!video::escape_wants_more(have), "an Esc that waits without end");
        if (video::escape_wants_more(have)) {
            fuzz::require(!closed, "a closed sequence opens again");
            // Given up while open, the sequence so far is swallowed whole.
            fuzz::require(n > 0 && d.used == n && d.key.kind == Key::none,
                          "an open sequence not swallowed whole");
        } else if (closed) {
            // Closed: more input changes nothing of what it means.
            fuzz::require(d == *closed, "a closed sequence changes with what follows");
        } else if (n > 0) {
            closed = d;
        }
    }
}

// The terminal's loop with every unit already there: an Esc takes units while
// its sequence is open, and what it does not use is read again (characters
// only: the library cannot take key codes back).
void check_stream(const std::vector<InputUnit>& units, bool cp437) {
    std::deque<InputUnit> queue(units.begin(), units.end());
    while (!queue.empty()) {
        const std::size_t before = queue.size();
        const InputUnit u = queue.front();
        queue.pop_front();
        if (u.is_code || u.value != kEsc) {
            require_deliverable(decode_alone(u, cp437));
            continue;
        }
        std::vector<InputUnit> after;
        while (!queue.empty() && (after.empty() || video::escape_wants_more(after))) {
            after.push_back(queue.front());
            queue.pop_front();
        }
        const Decoded d = decode_escape(after);
        require_deliverable(d.key);
        for (std::size_t i = after.size(); i > d.used; --i) {
            if (!after[i - 1].is_code)
                queue.push_front(after[i - 1]);
        }
        fuzz::require(queue.size() < before, "the read loop takes nothing");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::span<const std::uint8_t> in(data, size);
    const bool cp437 = (in[0] & 1) != 0;
    const std::vector<InputUnit> units = units_of(in, 1);
    for (std::size_t i = 0; i < units.size(); ++i) {
        check_unit(units[i], cp437);
        if (!units[i].is_code && units[i].value == kEsc)
            check_escape(std::span(units).subspan(i + 1));
    }
    check_stream(units, cp437);
    return 0;
}
