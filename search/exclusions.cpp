// The exclusion list. (Placeholder until built.)
#include "search/exclusions.h"

namespace pwk {

void load_exclusions() {}
bool extension_allowed(BoundedString<4>) { return true; }

}  // namespace pwk
