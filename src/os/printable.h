// Names from the disk and the command line, shown on a terminal: whatever
// bytes they hold, none may act on it (an Esc could retitle the window,
// move the cursor or answer back).
#pragma once

#include <string>
#include <string_view>

namespace os {

// A name in the locale's own characters, as it is but for its control
// characters: C0 and DEL in caret notation (^[ for Esc, ^M for a CR, ^? for
// DEL); a C1 control as \u0080..\u009F when UTF-8 encodes it, as \x80..\x9F
// when it is a byte of its own. Bytes of a UTF-8 character are kept together,
// so a letter whose second byte lies in 0x80..0x9F stays a letter.
std::string printable(std::string_view name);

}  // namespace os
