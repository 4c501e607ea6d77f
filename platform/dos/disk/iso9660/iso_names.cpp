// DOS names of ISO 9660 identifiers, Joliet names in UTF-8, and the check of a long name.
#include "platform/dos/disk/iso9660/iso_names.h"

#include <cstdint>

#include "platform/shared/utf8.h"

namespace pwk {

// Without a ";" find() gives npos and substr() keeps the whole identifier.
std::string dos_name_of_identifier(std::string_view identifier) {
  std::string_view name = identifier.substr(0, identifier.find(';'));
  // Dots alone would be taken for a directory's own entry or its parent's.
  if (name.find_first_not_of('.') == std::string_view::npos) return "";
  // The name is not empty here, since the test for dots alone is also met by an empty one, so
  // back() has a character to look at.
  if (name.back() == '.') name.remove_suffix(1);
  return std::string(name);
}

std::string utf8_of_joliet(std::string_view identifier) {
  if (identifier.size() % 2 != 0) return "";
  std::string text;
  for (std::size_t i = 0; i < identifier.size(); i += 2) {
    char32_t c = static_cast<uint8_t>(identifier[i]) << 8 | static_cast<uint8_t>(identifier[i + 1]);
    if (c == ';') break;
    // A high half in the last two bytes has no partner to read, fails the length test here and
    // falls to the branch that refuses it.
    if (c >= 0xD800 && c < 0xDC00 && i + 3 < identifier.size()) {
      const char32_t low =
          static_cast<uint8_t>(identifier[i + 2]) << 8 | static_cast<uint8_t>(identifier[i + 3]);
      if (low < 0xDC00 || low >= 0xE000) return "";
      // For example D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
      i += 2;
    } else if (c >= 0xD800 && c < 0xE000) {
      return "";
    }
    append_utf8(text, c);
  }
  return text;
}

bool is_host_name(std::string_view name) {
  if (name.empty() || name.size() > 255 || name == "." || name == "..") return false;
  for (std::size_t at = 0, length = 1; at < name.size(); at += length) {
    char32_t c = static_cast<unsigned char>(name[at]);
    length = 1;
    // A length of 0 has to end the check, or the loop would stay at the same byte.
    if (c >= 0x80 && (length = utf8_sequence(name.substr(at), c)) == 0) return false;
    // The decoded character is tested, not its bytes: C2 9B is refused as U+009B, while a 9B
    // inside a longer sequence does no harm.
    if (c < 0x20 || (c >= 0x7F && c < 0xA0) || c == '/' || c == '\\') return false;
  }
  return true;
}

}  // namespace pwk
