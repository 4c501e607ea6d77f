// The keyword tables of a search.
#include "search/keyword_tables.h"

#include "base/letters.h"
#include "search/candidate_scan.h"

namespace pwk {

KeywordTables build_keyword_tables(const Keyword& keyword) {
  KeywordTables tables;
  tables.keyword = keyword;
  tables.key_len = static_cast<uint16_t>(keyword.size());
  tables.key_len_minus_1 = static_cast<uint16_t>(tables.key_len - 1);
  tables.key_lower = keyword;
  for (std::size_t i = 0; i < keyword.size(); ++i) {
    const auto c = static_cast<uint8_t>(keyword[i]);
    if (is_upper_letter(c)) tables.key_lower[i] = static_cast<char>(c + 32);
  }
  if (keyword.size() >= 2) choose_probes(tables);
  return tables;
}

}  // namespace pwk
