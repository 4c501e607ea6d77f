// UTF-8, the host's text: a character appended in it, and the character a text begins with.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pwk {

// Appends the character `c` (at most U+10FFFF) to `text` in UTF-8.
void append_utf8(std::string& text, char32_t c);

// The length of the valid UTF-8 sequence of more than one byte at the start of `text` and its
// code point in `code_point`, or 0 where no such sequence stands there (an ASCII byte, a byte
// that cannot begin one, a sequence cut short, longer than needed, of a surrogate or past
// U+10FFFF).
std::size_t utf8_sequence(std::string_view text, char32_t& code_point);

}  // namespace pwk
