// DOS names of ISO 9660 identifiers, Joliet names in UTF-8, and the check of a long name.
#include "platform/dos/disk/iso9660/iso_names.h"

#include <cstdint>

namespace pwk {
namespace {

void append_utf8(std::string& text, char32_t c) {
  if (c < 0x80) {
    text += static_cast<char>(c);
  } else if (c < 0x800) {
    text += static_cast<char>(0xC0 | c >> 6);
    text += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    text += static_cast<char>(0xE0 | c >> 12);
    text += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    text += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    text += static_cast<char>(0xF0 | c >> 18);
    text += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    text += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    text += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The character of the UTF-8 sequence at `at`, and its length in `length`; -1 when the bytes
// there are no shortest sequence of a character (a surrogate, past U+10FFFF, cut short).
int32_t decode_utf8(std::string_view text, std::size_t at, std::size_t& length) {
  const auto byte = static_cast<uint8_t>(text[at]);
  char32_t c = 0;
  char32_t least = 0;
  if (byte < 0x80) {
    length = 1;
    return byte;
  } else if ((byte & 0xE0) == 0xC0) {
    length = 2, c = byte & 0x1F, least = 0x80;
  } else if ((byte & 0xF0) == 0xE0) {
    length = 3, c = byte & 0x0F, least = 0x800;
  } else if ((byte & 0xF8) == 0xF0) {
    length = 4, c = byte & 0x07, least = 0x10000;
  } else {
    return -1;
  }
  if (at + length > text.size()) return -1;
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<uint8_t>(text[at + k]);
    if ((next & 0xC0) != 0x80) return -1;
    c = c << 6 | (next & 0x3F);
  }
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return -1;
  return static_cast<int32_t>(c);
}

}  // namespace

std::string dos_name_of_identifier(std::string_view identifier) {
  std::string_view name = identifier.substr(0, identifier.find(';'));
  if (!name.empty() && name.back() == '.') name.remove_suffix(1);
  return std::string(name);
}

std::string utf8_of_joliet(std::string_view identifier) {
  if (identifier.size() % 2 != 0) return "";
  std::string text;
  for (std::size_t i = 0; i < identifier.size(); i += 2) {
    char32_t c = static_cast<uint8_t>(identifier[i]) << 8 | static_cast<uint8_t>(identifier[i + 1]);
    if (c == ';') break;
    if (c >= 0xD800 && c < 0xDC00 && i + 3 < identifier.size()) {
      const char32_t low =
          static_cast<uint8_t>(identifier[i + 2]) << 8 | static_cast<uint8_t>(identifier[i + 3]);
      if (low < 0xDC00 || low >= 0xE000) return "";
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
  for (std::size_t at = 0, length = 0; at < name.size(); at += length) {
    const int32_t c = decode_utf8(name, at, length);
    if (c < 0x20 || (c >= 0x7F && c < 0xA0) || c == '/' || c == '\\') return false;
  }
  return true;
}

}  // namespace pwk
