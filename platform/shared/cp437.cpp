// The code page 437 glyph table and conversions to and from Unicode.
#include "platform/shared/cp437.h"

#include <algorithm>
#include <array>

#include "platform/shared/utf8.h"

namespace pwk {

// Byte 0 shows as a blank, as it does on the PC screen.
// One row of sixteen for each high nibble.
// clang-format off
const char32_t kCp437Glyphs[256] = {
    U' ', U'☺', U'☻', U'♥', U'♦', U'♣', U'♠', U'•', U'◘', U'○', U'◙', U'♂', U'♀', U'♪', U'♫', U'☼',
    U'►', U'◄', U'↕', U'‼', U'¶', U'§', U'▬', U'↨', U'↑', U'↓', U'→', U'←', U'∟', U'↔', U'▲', U'▼',
    U' ', U'!', U'"', U'#', U'$', U'%', U'&', U'\'', U'(', U')', U'*', U'+', U',', U'-', U'.', U'/',
    U'0', U'1', U'2', U'3', U'4', U'5', U'6', U'7', U'8', U'9', U':', U';', U'<', U'=', U'>', U'?',
    U'@', U'A', U'B', U'C', U'D', U'E', U'F', U'G', U'H', U'I', U'J', U'K', U'L', U'M', U'N', U'O',
    U'P', U'Q', U'R', U'S', U'T', U'U', U'V', U'W', U'X', U'Y', U'Z', U'[', U'\\', U']', U'^', U'_',
    U'`', U'a', U'b', U'c', U'd', U'e', U'f', U'g', U'h', U'i', U'j', U'k', U'l', U'm', U'n', U'o',
    U'p', U'q', U'r', U's', U't', U'u', U'v', U'w', U'x', U'y', U'z', U'{', U'|', U'}', U'~', U'⌂',
    U'Ç', U'ü', U'é', U'â', U'ä', U'à', U'å', U'ç', U'ê', U'ë', U'è', U'ï', U'î', U'ì', U'Ä', U'Å',
    U'É', U'æ', U'Æ', U'ô', U'ö', U'ò', U'û', U'ù', U'ÿ', U'Ö', U'Ü', U'¢', U'£', U'¥', U'₧', U'ƒ',
    U'á', U'í', U'ó', U'ú', U'ñ', U'Ñ', U'ª', U'º', U'¿', U'⌐', U'¬', U'½', U'¼', U'¡', U'«', U'»',
    U'░', U'▒', U'▓', U'│', U'┤', U'╡', U'╢', U'╖', U'╕', U'╣', U'║', U'╗', U'╝', U'╜', U'╛', U'┐',
    U'└', U'┴', U'┬', U'├', U'─', U'┼', U'╞', U'╟', U'╚', U'╔', U'╩', U'╦', U'╠', U'═', U'╬', U'╧',
    U'╨', U'╤', U'╥', U'╙', U'╘', U'╒', U'╓', U'╫', U'╪', U'┘', U'┌', U'█', U'▄', U'▌', U'▐', U'▀',
    U'α', U'ß', U'Γ', U'π', U'Σ', U'σ', U'µ', U'τ', U'Φ', U'Θ', U'Ω', U'δ', U'∞', U'φ', U'ε', U'∩',
    U'≡', U'±', U'≥', U'≤', U'⌠', U'⌡', U'÷', U'≈', U'°', U'∙', U'·', U'√', U'ⁿ', U'²', U'■', U'\u00A0',
};
// clang-format on

int cp437_byte_for(char32_t c) {
  // Printable ASCII maps to itself. 0x7F is left out because that byte shows a house glyph, so
  // U+007F goes through the search and gives -1, as control characters do.
  if (c >= 0x20 && c < 0x7F) return static_cast<int>(c);
  // Byte 0 is skipped, as its blank duplicates byte 32. The index found is the byte: é stands in
  // row 8, column 2, which gives 8 * 16 + 2 = 130.
  for (int b = 1; b < 256; ++b)
    if (kCp437Glyphs[b] == c) return b;
  return -1;
}

std::string cp437_to_utf8(std::string_view bytes) {
  // From the blank to the tilde each byte is its own glyph, as in ASCII.
  if (std::all_of(bytes.begin(), bytes.end(),
                  [](char byte) { return byte >= ' ' && byte < 0x7F; })) {
    return std::string(bytes);
  }
  std::string out;
  for (char byte : bytes) {
    append_utf8(out, kCp437Glyphs[static_cast<unsigned char>(byte)]);
  }
  return out;
}

std::string cp437_quoted_to_utf8(std::string_view bytes) {
  std::string out;
  for (char byte : bytes) {
    const auto code = static_cast<unsigned char>(byte);
    if (code < 0x80) {
      out += byte;
    } else {
      append_utf8(out, kCp437Glyphs[code]);
    }
  }
  return out;
}

// The length of the character at the start of a host text that is not empty, and its code point
// when it is a UTF-8 sequence of more than one byte (length 1 otherwise).
static std::size_t host_character(std::string_view text, char32_t& code_point) {
  if (static_cast<unsigned char>(text[0]) < 0x80) return 1;
  const std::size_t length = utf8_sequence(text, code_point);
  // A byte that starts no valid sequence counts as one character, so callers that loop over a text
  // move forward on each pass.
  return length == 0 ? 1 : length;
}

std::size_t host_characters(std::string_view text) {
  std::size_t count = 0;
  for (char32_t ignored = 0; !text.empty(); ++count)
    text.remove_prefix(host_character(text, ignored));
  return count;
}

std::string_view first_host_characters(std::string_view text, std::size_t count) {
  std::size_t bytes = 0;
  for (char32_t ignored = 0; count > 0 && bytes < text.size(); --count)
    bytes += host_character(text.substr(bytes), ignored);
  // The cut never splits a valid sequence, and a count beyond the end gives the whole text. The
  // result points into the caller's text and must not outlive it.
  return text.substr(0, bytes);
}

std::string host_text_from_typed(std::string_view codes) {
  std::string text;
  for (std::size_t i = 0; i < codes.size(); ++i) {
    const auto code = static_cast<unsigned char>(codes[i]);
    if (code == 0) {
      // The scan code after a 0 is copied raw; converted, a scan code of 133 would turn into à. A
      // 0 at the very end is copied alone.
      text += codes.substr(i, 2);
      ++i;
    } else if (code < 0x80) {
      // Kept out of the glyph table so that Enter stays 13 and Escape stays 27.
      text += static_cast<char>(code);
    } else {
      text += cp437_to_utf8(codes.substr(i, 1));
    }
  }
  return text;
}

std::string cp437_from_utf8(std::string_view text) {
  std::string out;
  while (!text.empty()) {
    char32_t code_point = 0;
    const std::size_t length = host_character(text, code_point);
    if (length == 1) {
      // Bytes that are not valid UTF-8 also come here and pass unchanged.
      out += text[0];
    } else {
      const int byte = cp437_byte_for(code_point);
      // Each character gives exactly one byte, so the result is as long as host_characters counts.
      out += byte < 0 ? '?' : static_cast<char>(byte);
    }
    text.remove_prefix(length);
  }
  return out;
}

}  // namespace pwk
