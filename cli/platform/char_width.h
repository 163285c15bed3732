// SPDX-License-Identifier: MIT
#pragma once

// How many terminal columns a character takes. On Linux the C library says (wcwidth, once
// useUtf8CharacterWidths of cli/display_width.h made it read UTF-8; char_width_posix.cpp);
// Windows has no wcwidth, so char_width_windows.cpp carries Unicode's East Asian widths.

namespace cli::platform {

// 2 for wide and full-width characters (Chinese among them), 0 for combining marks and
// other characters that take no column of their own, 1 for the rest; characters that
// cannot be printed count 1.
int characterColumns(char32_t c);

}  // namespace cli::platform
