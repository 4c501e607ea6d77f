// The window scan: whether a buffer of data holds the keyword, using the keyword tables of
// run_state. Indices here count from 0; a window is the key_len bytes from its start index.
#pragma once

#include <cstdint>

#include "base/bounded_string.h"

namespace pwk {

// True when some window starting at 0 to last_window_start holds the keyword; no window is
// tried when last_window_start is below 0. Windows are tried from the last one toward the
// buffer's start, each failed one followed by window_skip.
bool window_scan(const Keyword& keyword, const uint8_t* buffer, int32_t last_window_start);
// The quick test of the window's first and last bytes, then the full test of positions 2 on.
bool window_holds_keyword(const Keyword& keyword, const uint8_t* window);
// How far the window moves toward the buffer's start when x is the byte under its first
// position: onto the leftmost keyword position 2 to key_len that x matches, else past x.
int32_t window_skip(uint8_t x);

}  // namespace pwk
