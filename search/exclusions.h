// The exclusion list: file extensions, named in the PWK environment variable, that the keyword
// search never opens.
#pragma once

#include <cstdint>

#include "base/bounded_string.h"

namespace pwk {

struct ExclusionList {
  BoundedString<4> excluded_exts[64];  // a dot and up to three characters, or empty
  uint16_t excluded_count = 0;         // 0 to 12
};

// The list the PWK variable names.
ExclusionList load_exclusions();
// False when `extension` equals an entry of `list`.
bool extension_allowed(const ExclusionList& list, BoundedString<4> extension);

}  // namespace pwk
