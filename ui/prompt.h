// The search-string prompt and its one-line editor.
#pragma once

#include <cstdint>

#include "base/bounded_string.h"

namespace pwk {

// Asks for the search string until it has at least 2 characters.
void prompt_keyword(BoundedString<16>& keyword);
// Edits `text` in a field of `max` columns at the cursor, until ENTER.
void edit_line(uint16_t max, BoundedString<16>& text);

}  // namespace pwk
