// The check of names for control characters and bytes that are not UTF-8.
#include "fuzz/clean_text.h"

#include "platform/shared/utf8.h"

namespace pwk::fuzz {

bool is_clean_utf8(std::string_view text) {
  for (std::size_t at = 0, length = 1; at < text.size(); at += length) {
    char32_t c = static_cast<unsigned char>(text[at]);
    length = 1;
    if (c >= 0x80 && (length = utf8_sequence(text.substr(at), c)) == 0) return false;
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return false;
  }
  return true;
}

}  // namespace pwk::fuzz
