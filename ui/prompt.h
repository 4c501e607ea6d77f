// The search-string prompt and its one-line editor.
#pragma once

#include <cstdint>

#include "base/bounded_string.h"

namespace pwk {

// Asks for the search string until it has at least 2 characters; `keyword` becomes the host's
// text of what was typed.
void prompt_keyword(Keyword& keyword);
// Edits `text` in a field of `max` columns at the cursor, until ENTER: each key typed is one
// code in `text`.
void edit_line(uint16_t max, BoundedString<16>& text);

}  // namespace pwk
