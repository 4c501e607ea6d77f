// The code page 437 glyphs: each byte as the Unicode character it shows on the PC screen.
#pragma once

#include <string>
#include <string_view>

namespace pwk {

extern const char32_t kCp437Glyphs[256];

// The byte of code page 437 that shows `c`, or -1 when there is none.
int cp437_byte_for(char32_t c);
// Each byte of `bytes` as its glyph, encoded in UTF-8.
std::string cp437_to_utf8(std::string_view bytes);
// A host text (UTF-8 where it is valid) in code page 437 for the screen: each UTF-8 character
// as its byte, "?" for a character the code page lacks, and each byte that is not valid UTF-8
// as itself.
std::string cp437_from_utf8(std::string_view text);

}  // namespace pwk
