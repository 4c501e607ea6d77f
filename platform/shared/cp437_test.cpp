// Host text and code page 437: what the screen shows of it, how its characters are counted, and
// the host's text of what was typed.
#include "platform/shared/cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace pwk {
namespace {

struct HostTextCase {
  std::string text;
  std::string shown;  // as code page 437 bytes
  std::size_t characters;
  const char* what;
};

// Each character one glyph: its own, "?" where the code page has none, and a byte that is not
// UTF-8 the glyph of that byte.
const HostTextCase kHostTexts[] = {
    {"CASH", "CASH", 4, "ASCII"},
    {"caf\xC3\xA9", "caf\x82", 4, "a character of the code page"},
    {"\xE4\xB8\xAD\xE6\x96\x87", "??", 2, "CJK"},
    {"\xF0\x9F\x98\x80!", "?!", 2, "an emoji"},
    {"e\xCC\x81", "e?", 2, "a combining mark after its letter"},
    {"\xE2\x80\xA2\xE2\x97\x98", "\x07\x08", 2, "glyphs of control bytes"},
    {"\x07\n", "\x07\n", 2, "control bytes themselves"},
    {"caf\xE9", "caf\xE9", 4, "Latin-1, not UTF-8"},
    {"\xC3", "\xC3", 1, "a sequence cut short"},
    {"\xC0\xAF", "\xC0\xAF", 2, "an overlong slash"},
    {"\xED\xA0\x80", "\xED\xA0\x80", 3, "a surrogate"},
};

TEST(HostText, EachCharacterShowsAsOneGlyph) {
  for (const HostTextCase& c : kHostTexts) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(cp437_from_utf8(c.text), c.shown);
    EXPECT_EQ(host_characters(c.text), c.characters);
    EXPECT_EQ(host_characters(c.text), c.shown.size());
  }
}

TEST(HostText, TheFirstCharactersNeverSplitOne) {
  const std::string text =
      "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\xFF"
      "b";
  const std::string expected[] = {"",
                                  "a",
                                  "a\xC3\xA9",
                                  "a\xC3\xA9\xE4\xB8\xAD",
                                  "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80",
                                  "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\xFF",
                                  text,
                                  text};
  for (std::size_t count = 0; count < std::size(expected); ++count) {
    SCOPED_TRACE(count);
    EXPECT_EQ(first_host_characters(text, count), expected[count]);
  }
}

TEST(HostText, WhatWasTypedIsTheSameTextAsTheCommandLineGives) {
  // Every code from 128 on becomes the UTF-8 of its glyph, which shows as that code again.
  for (int code = 128; code < 256; ++code) {
    SCOPED_TRACE(code);
    const std::string typed(1, static_cast<char>(code));
    const std::string text = host_text_from_typed(typed);
    EXPECT_EQ(text, cp437_to_utf8(typed));
    EXPECT_EQ(host_characters(text), 1u);
    EXPECT_EQ(cp437_from_utf8(text), typed);
  }
  EXPECT_EQ(host_text_from_typed("caf\x82"), "caf\xC3\xA9");
  // Codes below 128 are their bytes; an extended key's scan code stays as it is.
  EXPECT_EQ(host_text_from_typed(std::string("\x1b\x01\0\x85x", 5)),
            std::string("\x1b\x01\0\x85x", 5));
  EXPECT_EQ(host_text_from_typed(std::string("a\0", 2)), std::string("a\0", 2));
}

}  // namespace
}  // namespace pwk
