// The search-string prompt. (Placeholder until built.)
#include "ui/prompt.h"

namespace pwk {

void prompt_keyword(BoundedString<16>& keyword) { keyword.assign("??"); }
void edit_line(uint16_t, BoundedString<16>&) {}

}  // namespace pwk
