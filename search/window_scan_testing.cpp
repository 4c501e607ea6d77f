// The window scan with its skip tables.
#include "search/window_scan_testing.h"

#include <string_view>

#include "base/letters.h"
#include "search/candidate_scan.h"

namespace pwk {

SkipTables build_skip_tables(const KeywordTables& tables) {
  SkipTables skip;
  const Keyword& keyword = tables.keyword;
  // Starts at the second position, so index i - 1 in a tail stands for a move of i. The first
  // position is left out because a match there would give a move of 0 and the scan would never
  // end.
  for (std::size_t i = 1; i < keyword.size(); ++i) {
    const auto c = static_cast<uint8_t>(keyword[i]);
    skip.upper_tail.append(keyword[i]);
    skip.lower_tail.append(tables.key_lower[i]);
    skip.occurs[c] = 1;
    if (is_upper_letter(c)) skip.occurs[c + 32] = 1;
  }
  return skip;
}

int32_t window_skip(const KeywordTables& tables, const SkipTables& skip, uint8_t x) {
  if (skip.occurs[x] == 0) return tables.key_len;
  // The first hit in the tail gives the shortest move, so no possible match is passed over. For
  // CASH the lower tail is ash: s is at index 1 and moves the window by 2, while C is in neither
  // tail and moves it by 4.
  const std::string_view tail = is_upper_letter(x) ? skip.upper_tail : skip.lower_tail;
  // The tables guarantee x is there, so the skip is at least 1.
  return static_cast<int32_t>(tail.find(static_cast<char>(x))) + 1;
}

bool window_scan(const KeywordTables& tables, const SkipTables& skip, const uint8_t* buffer,
                 int32_t last_window_start) {
  for (int32_t p = last_window_start; p >= 0; p -= window_skip(tables, skip, buffer[p])) {
    if (window_holds_keyword(tables, buffer + p)) return true;
  }
  return false;
}

}  // namespace pwk
