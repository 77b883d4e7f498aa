// The single-line field editor; its settings are module-level.
#pragma once

namespace screen {

// See the modes: 0 reset, 1 text/echo colours, 2 fill colours, 3 indicator,
// 6 edit text, 7 edit digits, 8 clear buffer, 9 exit keys.
unsigned char edit_field(int mode, int a, int b, int c, int d, char* buffer);

}  // namespace screen
