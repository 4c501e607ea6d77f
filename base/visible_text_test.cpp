/*
 * Checks visible_text by a table of exact results, then by a sweep over all 256 byte values that
 * asks only that no control or high byte is left.
 */
#include "base/visible_text.h"

#include <gtest/gtest.h>

#include <string>

namespace pwk {
namespace {

TEST(VisibleText, EscapesControlsAndInvalidUtf8AndKeepsTheRest) {
  struct Case {
    std::string bytes, shown;
  };
  // Text that could pass for hexadecimal digits, such as 2J after \x9b, stands in a literal of its
  // own, since the escape would take the 2 as well. The input with a NUL gives its length, 6, or
  // the string would end at the NUL.
  for (const Case& c : std::vector<Case>{
           {"plain name.txt", "plain name.txt"},
           {"back\\slash", "back\\slash"},
           {"B\x1b]2;PWNED\x07.TXT", "B\\x1B]2;PWNED\\x07.TXT"},
           {std::string("nul\0in", 6), "nul\\x00in"},
           {"new\nline\ttab\rcr", "new\\x0Aline\\x09tab\\x0Dcr"},
           {"del\x7f", "del\\x7F"},
           // Valid UTF-8 stays, up to the last code point.
           {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf",
            "caf\xc3\xa9 \xe2\x82\xac "
            "\xf0\x9f\x98\x80 "
            "\xf4\x8f\xbf\xbf"},
           {"\xc2\xa0", "\xc2\xa0"},  // the first character after the C1 controls
           // C1 controls, encoded or as bare bytes.
           {"csi\xc2\x9b"
            "2J",
            "csi\\xC2\\x9B2J"},
           {"\xc2\x80\xc2\x9f", "\\xC2\\x80\\xC2\\x9F"},
           {"\x9b"
            "2J",
            "\\x9B2J"},
           // Not UTF-8: stray continuations, overlong forms, surrogates, beyond U+10FFFF, cut.
           {"bad\xff\xfe", "bad\\xFF\\xFE"},
           {"\x80x", "\\x80x"},
           {"\xc0\xaf", "\\xC0\\xAF"},
           {"\xe0\x80\xaf", "\\xE0\\x80\\xAF"},
           {"\xf0\x80\x80\xaf", "\\xF0\\x80\\x80\\xAF"},
           {"\xed\xa0\x80", "\\xED\\xA0\\x80"},
           {"\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
           {"cut\xe2\x82", "cut\\xE2\\x82"},
           {"\xe2\x82x", "\\xE2\\x82x"},
       }) {
    EXPECT_EQ(visible_text(c.bytes), c.shown) << c.shown;
  }
}

TEST(VisibleText, NoByteOfTheResultIsAControl) {
  std::string every_byte;
  for (int b = 0; b < 256; ++b) every_byte += static_cast<char>(b);
  // Neither text holds a valid multi-byte character, as 0xC2 is followed by 0xC3 and 0xFF by 0x80
  // at most; so every byte from 0x80 up is escaped and the result is plain ASCII.
  for (const std::string& text : {every_byte, every_byte + every_byte.substr(0x80)}) {
    const std::string shown = visible_text(text);
    for (char c : shown) {
      const auto byte = static_cast<unsigned char>(c);
      EXPECT_TRUE(byte >= 0x20 && byte != 0x7F && byte < 0x80) << int{byte};
    }
  }
}

}  // namespace
}  // namespace pwk
