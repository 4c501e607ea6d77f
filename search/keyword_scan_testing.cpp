// Test helper: the keyword set-up of a search.
#include "search/keyword_scan_testing.h"

#include "app/run_state.h"
#include "search/keyword_scan.h"

namespace pwk {

BoundedString<16> prepare_keyword(std::string_view keyword) {
  BoundedString<16> key(keyword);
  run_state.key_len = static_cast<uint16_t>(key.size());
  run_state.key_len_minus_1 = static_cast<uint16_t>(key.size() - 1);
  run_state.carry_base = static_cast<uint16_t>(32770 - key.size());
  build_keyword_tables(key);
  return key;
}

}  // namespace pwk
