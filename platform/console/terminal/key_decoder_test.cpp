// The key decoder on a clock of the test's own: what curses leaves undecoded, in pieces that
// come at chosen times, as PC key codes.
#include "platform/console/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pwk {
namespace {

// Feeds a KeyDecoder characters and function keys at chosen millisecond times and compares the PC
// codes it reports, written as decimal numbers. Decoded owns a decoder and gathers what its
// callback reports. For each case, expect_codes has codes_for play the pieces into a fresh
// Decoded, move the clock on past any wait and return the text. Nothing sleeps, so the edges of
// the delay can be tested to the millisecond.
constexpr int kDelayMs = 150;
// A function key curses knows and the PC keyboard has no code for.
constexpr uint32_t kKeyWithoutPcCode = 0x19a;

// Characters that come together at `at_ms`, or a function key of curses, when `text` is empty.
struct Piece {
  int64_t at_ms;
  std::string text;
  uint32_t function_key = 0;
};

class Decoded {
 public:
  Decoded()
      : decoder_(kDelayMs, [this](PcKey pc) {
          codes_ += (codes_.empty() ? "" : " ") + std::to_string(pc.code);
          // Code 0 announces a scan code, so Alt-Shift-P reads "0 25" while a plain x reads "120".
          if (pc.code == 0) codes_ += " " + std::to_string(pc.scan);
        }) {}

  void type(const Piece& piece) {
    if (piece.text.empty()) decoder_.take_key(CursesKey{true, piece.function_key}, piece.at_ms);
    // Read as unsigned char so that a byte such as 0xe9 arrives as 233; a negative char would turn
    // into a huge uint32_t.
    for (unsigned char c : piece.text) decoder_.take_key(CursesKey{false, c}, piece.at_ms);
  }
  KeyDecoder& decoder() { return decoder_; }
  const std::string& codes() const { return codes_; }

 private:
  // The callback holds this object's address, so a Decoded must stay where it was built.
  KeyDecoder decoder_;
  std::string codes_;
};

// The codes `pieces` give once the clock has gone on long after the last.
std::string codes_for(const std::vector<Piece>& pieces) {
  Decoded decoded;
  for (const Piece& piece : pieces) decoded.type(piece);
  // Ten delays settle whatever the last piece left open. The clock is not looked at between
  // pieces, so there the decoder has only their times to go by. `pieces` must not be empty.
  decoded.decoder().look_at_clock(pieces.back().at_ms + 10 * kDelayMs);
  // No wait may be left, or a console would go on waking for a key that never comes.
  EXPECT_EQ(decoded.decoder().wait_ends_ms(), std::nullopt);
  return decoded.codes();
}

struct Case {
  const char* what;
  std::vector<Piece> pieces;
  const char* codes;
};

void expect_codes(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(codes_for(c.pieces), c.codes);
  }
}

// The delay runs from the latest piece, not the first: three pieces 100 ms apart still join after
// 200 ms. It excludes its own end, so 149 ms joins and 150 ms parts, leaving 9 and ~ as 57 126.
TEST(KeyDecoderTest, PiecesWithinTheDelayAreOneSequenceAndLaterOnesKeysOfTheirOwn) {
  expect_codes({
      {"50 ms apart", {{0, "\x1b[9"}, {50, "9~"}}, ""},
      {"just within", {{0, "\x1b[9"}, {kDelayMs - 1, "9~"}}, ""},
      {"one delay apart", {{0, "\x1b[9"}, {kDelayMs, "9~"}}, "57 126"},
      {"three pieces", {{0, "\x1b["}, {100, "1;"}, {200, "5D"}}, ""},
      {"SS3", {{0, "\x1bO"}, {100, "Q"}, {110, "a"}}, "97"},
      {"the Linux console's F1", {{0, "\x1b[["}, {100, "A"}, {110, "a"}}, "97"},
      {"cut short by a key", {{0, "\x1b[1;"}, {10, "\x03"}}, "3"},
      {"cut short by a function key",
       {{0, "\x1b[1;"}, {10, "", kKeyWithoutPcCode}, {20, "a"}},
       "97"},
  });
}

// A lone ESC may begin a sequence, so it is held until 1000 + 150 = 1150 and is still silent at
// 1149. A function key settles it at once, even one that gives no code itself.
TEST(KeyDecoderTest, EscapeAloneComesWhenTheDelayEnds) {
  Decoded decoded;
  decoded.type({1000, "\x1b"});
  EXPECT_EQ(decoded.decoder().wait_ends_ms(), 1000 + kDelayMs);
  decoded.decoder().look_at_clock(1000 + kDelayMs - 1);
  EXPECT_EQ(decoded.codes(), "");
  decoded.decoder().look_at_clock(1000 + kDelayMs);
  EXPECT_EQ(decoded.codes(), "27");
  expect_codes({
      {"Escape twice", {{0, "\x1b\x1b"}}, "27 27"},
      {"Escape and a comma", {{0, "\x1b,"}}, "27 44"},
      {"Escape, then a function key", {{0, "\x1b"}, {0, "", kKeyWithoutPcCode}, {0, "a"}}, "27 97"},
      {"ESC [ alone", {{0, "\x1b["}}, ""},
      {"ESC O alone", {{0, "\x1bO"}}, ""},
  });
}

TEST(KeyDecoderTest, TheTerminalsStringsAreDroppedWhole) {
  const std::string long_content(100000, 'A');
  // Pieces follow at 10 to 1000 ms and the BEL at 1020, so the string outlasts the delay many
  // times over though no gap reaches it.
  std::vector<Piece> long_string = {{0, "\x1b]52;c;"}};
  for (int i = 0; i < 100; ++i)
    long_string.push_back({10 * i + 10, long_content.substr(1000 * i, 1000)});
  long_string.push_back({1020, "\x07x"});
  expect_codes({
      {"OSC, BEL", {{0, "\x1b]11;rgb:0000/0000/0000\x07x"}}, "120"},
      {"OSC, ESC \\", {{0, "\x1b]11;rgb:0000/0000/0000\x1b\\x"}}, "120"},
      {"DCS", {{0, "\x1bP1$r0m\x1b\\x"}}, "120"},
      {"APC", {{0, "\x1b_Gi=31;OK\x1b\\x"}}, "120"},
      {"empty", {{0, "\x1b]\x07\x1bP\x1b\\x"}}, "120"},
      {"beyond ASCII", {{0, "\x1b]2;caf\xe9\x07x"}}, "120"},
      {"in pieces within the delay",
       {{0, "\x1b]11;rgb:"}, {100, "0/0/0\x1b"}, {200, "\\x"}},
       "120"},
      {"a second long, in pieces", long_string, "120"},
      {"one after another", {{0, "\x1b]1;a\x07\x1b]2;b\x1b\\\x1bP\x1b\\x"}}, "120"},
  });
}

// What ends the string still counts as input of its own: CTRL-C gives 3, DEL gives 8, and an ESC
// not followed by a backslash starts afresh. An ESC with nothing after it goes with the string.
TEST(KeyDecoderTest, AStringNeverEndedEndsWhereItsBytesStop) {
  expect_codes({
      {"a key a delay later", {{0, "\x1b]11;rgb:00"}, {kDelayMs, "x"}}, "120"},
      {"a key within the delay is the string's",
       {{0, "\x1b]11;rgb:00"}, {100, "x"}, {100 + kDelayMs, "y"}},
       "121"},
      {"a control", {{0, "\x1b]11;rgb:00\x03"}}, "3"},
      {"ENTER", {{0, "\x1bP1$r\r"}}, "13"},
      {"DEL", {{0, "\x1b_G\x7f"}}, "8"},
      {"a function key", {{0, "\x1b]11;"}, {10, "", kKeyWithoutPcCode}, {20, "x"}}, "120"},
      {"ESC and a key", {{0, "\x1b]11;\x1bx"}}, "27 120"},
      {"ESC and a sequence", {{0, "\x1b]11;\x1b[1;5Dx"}}, "120"},
      {"ESC alone", {{0, "\x1b]11;\x1b"}, {kDelayMs, "x"}}, "120"},
  });
}

// ESC P is left unbound in curses, so the decoder itself must give Alt-Shift-P its scan code, 16 +
// 9 = 25. The characters ] and _ have no Alt code and come as ESC and the character.
TEST(KeyDecoderTest, TheBeginningOfAStringAloneIsTheKeyTypedWithAlt) {
  expect_codes({
      {"Alt-Shift-P", {{0, "\x1bP"}}, "0 25"},
      {"Alt-]", {{0, "\x1b]"}}, "27 93"},
      {"Alt-_", {{0, "\x1b_"}}, "27 95"},
      {"Alt-Shift-P, then CTRL-C", {{0, "\x1bP\x03"}}, "0 25 3"},
      {"Alt-Shift-P, then a key a delay later", {{0, "\x1bP"}, {kDelayMs, "p"}}, "0 25 112"},
      {"ESC ] and ESC, cut short", {{0, "\x1b]"}, {10, "\x1b"}, {10 + kDelayMs, "x"}}, "120"},
  });
}

}  // namespace
}  // namespace pwk
