// Terminal input to DOS keys, as pure functions: what the terminal library
// hands over (characters and its key codes) becomes an ASCII key or an
// extended scan code (video/keys.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "video/keys.h"

namespace video {

// One unit of input: a character, or one of the terminal library's key
// codes (KEY_UP, KEY_F(1), KEY_RESIZE, ...).
struct InputUnit {
    bool is_code;
    std::uint32_t value;
};

// The key a terminal key code stands for; an unknown one is refused.
Key decode_keycode(int code);

// The key a typed character stands for. cp437_bytes: the terminal speaks
// code page 437, so a character from 128 to 255 is that byte itself.
Key decode_char(char32_t ch, bool cp437_bytes = false);

// After an Esc, the units that followed it so far: whether a sequence is
// still open (its rest is awaited a short while).
bool escape_wants_more(std::span<const InputUnit> after_esc);

// What an Esc and the units after it mean, once nothing more is awaited: a
// lone Esc, Esc Tab (Shift-Tab on the Linux console), or a sequence the
// terminal description does not know (swallowed whole, no key) or an Alt
// key (no key). `used` tells how many of the units belong to it; the rest
// are keys of their own.
Key decode_escape(std::span<const InputUnit> after_esc, std::size_t& used);

}  // namespace video
