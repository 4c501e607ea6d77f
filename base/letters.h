// Letter case as the system knows it: only a to z are raised, to A to Z; every other byte,
// those of code page 437 above 127 included, stays as it is.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pwk {

constexpr bool is_upper_letter(uint8_t c) {
  return c >= 'A' && c <= 'Z';
}

constexpr char raise_letter(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

// A copy of `text`, of the same length, with a to z raised.
inline std::string upcase_copy(std::string_view text) {
  std::string copy(text);
  for (char& c : copy) c = raise_letter(c);
  return copy;
}

}  // namespace pwk
