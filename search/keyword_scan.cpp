// The keyword scan. (Placeholder until built.)
#include "search/keyword_scan.h"

namespace pwk {

void build_keyword_tables(const BoundedString<16>&) {}
bool file_contains_keyword(std::string_view, std::string_view, const BoundedString<16>&) {
  return true;
}
bool is_critical_error() { return true; }

}  // namespace pwk
