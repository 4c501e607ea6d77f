// The window scan over one buffer of data, with the keyword tables of run_state.
#include "search/window_scan.h"

#include "base/letters.h"
#include "base/run_state.h"

namespace pwk {
namespace {

// Whether byte b matches keyword position i (from 0): the letter in either case, any other byte
// only itself.
bool byte_matches(const Keyword& keyword, std::size_t i, uint8_t b) {
  return b == static_cast<uint8_t>(keyword[i]) || b == static_cast<uint8_t>(run_state.key_lower[i]);
}

}  // namespace

bool window_holds_keyword(const Keyword& keyword, const uint8_t* window) {
  const std::size_t last = run_state.key_len - 1;
  if (!byte_matches(keyword, 0, window[0]) || !byte_matches(keyword, last, window[last])) {
    return false;
  }
  for (std::size_t i = 1; i <= last; ++i) {
    if (!byte_matches(keyword, i, window[i])) return false;
  }
  return true;
}

int32_t window_skip(uint8_t x) {
  if (run_state.occurs[x] == 0) return run_state.key_len;
  const std::string_view tail = is_upper_letter(x) ? run_state.upper_tail : run_state.lower_tail;
  // The tables guarantee x is there, so the skip is at least 1.
  return static_cast<int32_t>(tail.find(static_cast<char>(x))) + 1;
}

bool window_scan(const Keyword& keyword, const uint8_t* buffer, int32_t last_window_start) {
  for (int32_t p = last_window_start; p >= 0; p -= window_skip(buffer[p])) {
    if (window_holds_keyword(keyword, buffer + p)) return true;
  }
  return false;
}

}  // namespace pwk
