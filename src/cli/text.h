// Text between WWIV's code page 437 and the terminal, JSON and the command
// line.
#pragma once

#include <string>
#include <string_view>

#include "os/printable.h"

namespace cli {

// Code page 437 bytes shown safely: printable ASCII as it is; the upper half
// as its glyph in UTF-8 when utf8, else as \xNN; control characters in caret
// notation (^C for 3, ^M for a CR, ^? for 127), so that none acts on the
// terminal.
std::string visible(std::string_view cp437, bool utf8);

// A name from the command line or the disk, its controls made visible; the
// same for vortelix and vxcfg.
using os::printable;

// A sentence of wwiv's as vxnet says it after "vxnet: ": its first letter
// small ("The subscribers of ..." becomes "the subscribers of ...").
std::string small_first(std::string sentence);

// Whether a name from the disk is printable ASCII (blanks included), and so
// can be typed on a command line (what shell completion offers).
bool typable(std::string_view name);

// For JSON, which is UTF-8: ASCII and control characters as themselves, the
// upper half as its glyph; so the bytes can be had back.
std::string cp437_to_utf8(std::string_view cp437);

}  // namespace cli
