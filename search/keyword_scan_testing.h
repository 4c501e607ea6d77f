// Test helper: sets up the keyword fields of run_state the way the search does before a walk.
#pragma once

#include <string_view>

#include "app/bounded_string.h"

namespace pwk {

// Sets key_len, key_len_minus_1 and carry_base for `keyword` (2 to 15 characters, letters
// already upper case), builds the tables and gives the keyword back.
BoundedString<16> prepare_keyword(std::string_view keyword);

}  // namespace pwk
