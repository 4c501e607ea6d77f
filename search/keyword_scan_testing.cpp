// Test helper: the keyword set-up of a search.
#include "search/keyword_scan_testing.h"

namespace pwk {

KeywordTables keyword_tables_for(std::string_view keyword) {
  return build_keyword_tables(Keyword(keyword));
}

}  // namespace pwk
