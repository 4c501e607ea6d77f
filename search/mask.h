// The file-name mask: compiling the user's mask once, and testing found names against it.
#pragma once

#include <string_view>

#include "base/bounded_string.h"

namespace pwk {

struct FileMask {
  BoundedString<12> file_mask;  // the mask as typed, upper case; compile_mask expands it
  bool match_all = false;       // it is "*.*": every name matches, and it is never compiled
  bool substring_mode = false;  // it holds none of ".", "*" and "?": a fragment of the name
  BoundedString<8> name_pattern;
  BoundedString<3> ext_pattern;
};

// Rewrites `mask.file_mask` into its expanded form and sets the other fields from it.
void compile_mask(FileMask& mask);
// True when `name` (a found entry's name as the host gives it) is accepted by the compiled mask.
bool name_matches(const FileMask& mask, std::string_view name);
// The extension, with its dot, that the exclusion list compares for `name` (at most 4).
BoundedString<4> name_extension(std::string_view name);

}  // namespace pwk
