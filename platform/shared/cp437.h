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
// The same for a text a message quotes, such as a volume label: the bytes below 128 stay as they
// are, so that the message escapes the controls among them.
std::string cp437_quoted_to_utf8(std::string_view bytes);
// A host text (UTF-8 where it is valid) in code page 437 for the screen: each UTF-8 character
// as its byte, "?" for a character the code page lacks, and each byte that is not valid UTF-8
// as itself.
std::string cp437_from_utf8(std::string_view text);
// The characters of a host text as the screen shows them: a valid UTF-8 sequence is one, and so
// is each other byte.
std::size_t host_characters(std::string_view text);
// The first `count` characters of a host text.
std::string_view first_host_characters(std::string_view text, std::size_t count);
// Key codes typed at the PC keyboard as the host's text of what was typed: a code from 128 on as
// the UTF-8 of its glyph, a code below 128 as that byte, and an extended key's two codes (0 and
// the scan code) as they are.
std::string host_text_from_typed(std::string_view codes);

}  // namespace pwk
