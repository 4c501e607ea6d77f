// The exclusion list: file extensions, named in the PWK environment variable, that the keyword
// search never opens.
#pragma once

#include "base/bounded_string.h"

namespace pwk {

// Reads the PWK variable into run_state's ExclusionList.
void load_exclusions();
// False when `extension` equals an entry of the list.
bool extension_allowed(BoundedString<4> extension);

}  // namespace pwk
