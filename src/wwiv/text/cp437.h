// Code page 437, the character set of WWIV's files and of the screen, and the
// Unicode characters a terminal shows for it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace wwiv {

// The glyph of a code page 437 byte; the control range shows its symbols
// (0x01 a smiling face, 0x0F a sun), and 0x00 a blank.
char32_t cp437_to_unicode(std::uint8_t byte);

// The byte of the upper half (128..255) that a typed character stands for,
// including a few look-alikes under another name (Greek beta for the sharp
// s). Nothing for a character outside it: a typed glyph of the control
// range would act as a control key (Enter, Backspace) instead.
std::optional<std::uint8_t> typed_cp437(char32_t ch);

// Appends the UTF-8 encoding of a character to out.
void append_utf8(std::string& out, char32_t ch);

}  // namespace wwiv
