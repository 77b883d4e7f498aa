// Text from outside WWIV (a file, the editor, a pipe, the command line) made
// into what WWIV stores and shows: code page 437, lines ending in CR LF, and
// no control that would reach callers' terminals raw.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace wwiv {

enum class TextPlace {
    // A title or an SSM: one line, no control character at all.
    line,
    // A message's text: TAB, CR and LF, WWIV's own Ctrl-C colour codes and
    // Ctrl-D lines, and a Ctrl-Z as its last byte; a bare LF becomes CR LF.
    body,
};

enum class TextFault {
    none,
    invalid_utf8,  // the conversion stopped there
    control,       // a control the place does not take; the conversion went on
};

struct Cp437Text {
    std::string bytes;         // code page 437
    std::size_t replaced = 0;  // characters code page 437 lacks, each now '?'
    TextFault fault = TextFault::none;
    std::size_t fault_offset = 0;  // of the first byte at fault, in the text as given
    std::string fault_bytes;       // with control: the character's bytes as given
};

// utf8: the text is UTF-8 (the locale's), each character becoming its code
// page 437 byte as a typed one does (wwiv::typed_cp437), and one that code
// page 437 lacks a '?'; a byte order mark at the start is dropped. Otherwise
// its bytes are taken as code page 437 already.
Cp437Text to_cp437_text(std::string_view text, bool utf8, TextPlace place);

// The length of text without a UTF-8 character cut off by its end (a text
// read only up to a limit): the rest belongs to what was not read.
std::size_t whole_utf8_length(std::string_view text);

}  // namespace wwiv
