// Control bytes and invalid UTF-8 written as visible escapes.
#include "base/visible_text.h"

#include <cstdint>

namespace pwk {
namespace {

bool is_continuation(uint8_t byte) {
  return (byte & 0xC0) == 0x80;
}

// The length of the valid UTF-8 character that starts at `text[at]`, which is 0x80 or above;
// 0 when none starts there (a stray continuation byte, an overlong form, a surrogate, a code
// point above U+10FFFF, or a character cut short).
std::size_t utf8_length(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) {
    return at + i < text.size() ? static_cast<uint8_t>(text[at + i]) : uint8_t{0};
  };
  const uint8_t lead = byte(0);
  std::size_t length;
  uint8_t second_low = 0x80, second_high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) second_low = 0xA0;   // overlong below it
    if (lead == 0xED) second_high = 0x9F;  // the surrogates above it
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) second_low = 0x90;   // overlong below it
    if (lead == 0xF4) second_high = 0x8F;  // beyond U+10FFFF above it
  } else {
    return 0;
  }
  if (byte(1) < second_low || byte(1) > second_high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (!is_continuation(byte(i))) return 0;
  }
  return length;
}

void append_escape(std::string& text, uint8_t byte) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  text += "\\x";
  text += kDigits[byte >> 4];
  text += kDigits[byte & 0x0F];
}

}  // namespace

std::string visible_text(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    const auto byte = static_cast<uint8_t>(bytes[at]);
    if (byte < 0x20 || byte == 0x7F) {
      append_escape(text, byte);
      ++at;
    } else if (byte < 0x80) {
      text += bytes[at++];
    } else if (const std::size_t length = utf8_length(bytes, at); length == 0) {
      append_escape(text, byte);
      ++at;
    } else if (byte == 0xC2 && static_cast<uint8_t>(bytes[at + 1]) < 0xA0) {
      // U+0080 to U+009F: the C1 controls, which a terminal takes as ESC and a letter.
      append_escape(text, byte);
      append_escape(text, static_cast<uint8_t>(bytes[at + 1]));
      at += 2;
    } else {
      text.append(bytes.substr(at, length));
      at += length;
    }
  }
  return text;
}

}  // namespace pwk
