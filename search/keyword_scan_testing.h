// Test helper: prepares run_state for a keyword the way the search does before a walk.
#pragma once

#include <string_view>

#include "base/bounded_string.h"

namespace pwk {

// Builds the keyword tables for `keyword` (2 to 15 characters, letters already upper case)
// and gives the keyword back.
Keyword prepare_keyword(std::string_view keyword);

}  // namespace pwk
