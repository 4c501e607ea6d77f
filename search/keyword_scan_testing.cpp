// Test helper: the keyword set-up of a search.
#include "search/keyword_scan_testing.h"

#include "search/keyword_scan.h"

namespace pwk {

Keyword prepare_keyword(std::string_view keyword) {
  Keyword key(keyword);
  build_keyword_tables(key);
  return key;
}

}  // namespace pwk
