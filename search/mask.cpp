// The file-name mask. (Placeholder until built.)
#include "search/mask.h"

namespace pwk {

void compile_mask(BoundedString<12>&) {}
bool name_matches(const BoundedString<12>&, std::string_view) { return true; }
BoundedString<4> name_extension(std::string_view) { return {}; }

}  // namespace pwk
