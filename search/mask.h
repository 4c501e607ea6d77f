// The file-name mask: compiling the user's mask once, and testing found names against it.
#pragma once

#include <string_view>

#include "base/bounded_string.h"

namespace pwk {

// Rewrites `file_mask` into its expanded form and sets the FileMask fields of run_state.
void compile_mask(BoundedString<12>& file_mask);
// True when `name` (a found entry's name as the host gives it) is accepted by the mask.
bool name_matches(const BoundedString<12>& file_mask, std::string_view name);
// The extension, with its dot, that the exclusion list compares for `name` (at most 4).
BoundedString<4> name_extension(std::string_view name);

}  // namespace pwk
