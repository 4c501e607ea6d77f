// The terminal's keyboard: the escape delay ESCDELAY asks for, and sequences that come through
// curses in two pieces with a real pause between them.
#include "platform/console/terminal/terminal_keyboard.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/console/terminal/typed_keys_testing.h"

namespace pwk {
namespace {

using namespace std::chrono_literals;

TEST(TerminalKeyboardTest, EscDelayIsReadAsCursesReadsIt) {
  struct Case {
    const char* escdelay;
    int ms;
  };
  const Case cases[] = {
      {nullptr, kDefaultEscapeDelayMs},
      {"", kDefaultEscapeDelayMs},
      {"400", 400},
      {"0", 0},
      {"0x20", 32},
      {"010", 8},
      {" 12", 12},
      {"+12", 12},
      {"2147483647", 2147483647},
      {"12 ", kDefaultEscapeDelayMs},
      {"12ms", kDefaultEscapeDelayMs},
      {"-5", kDefaultEscapeDelayMs},
      {"abc", kDefaultEscapeDelayMs},
      {"2147483648", kDefaultEscapeDelayMs},
      {"99999999999999999999", kDefaultEscapeDelayMs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.escdelay ? c.escdelay : "(unset)");
    EXPECT_EQ(escape_delay_ms(c.escdelay), c.ms);
  }
}

// Two pieces 50 ms apart under the default delay, on every terminal type users have: one key,
// or none, as for any pieces that come within 100 ms. A machine so busy that the second piece
// came later than that proves nothing, so such a try is made again.
TEST(TerminalKeyboardTest, PiecesWithinTheDefaultDelayAreOneKeyOrNone) {
  struct Case {
    const char* what;
    std::string first, second;
    const char* codes;
  };
  const Case cases[] = {
      {"Up, split after ESC", "\x1b", "[A", "0 72"},
      {"Ctrl-Left, split before its last byte", "\x1b[1;5", "D", "0 115"},
      {"an unknown sequence", "\x1b[9", "9~x", "120"},
      {"an OSC reply", "\x1b]11;rgb:0000/", "0000/0000\x07x", "120"},
      {"a DCS reply, split in its end", "\x1bP>|terminal(1.0)\x1b", "\\x", "120"},
  };
  constexpr auto kWithin = 100ms;
  std::set<std::string> missing;
  for (const char* type : {"linux", "screen", "xterm-256color", "tmux-256color"}) {
    if (!TypedKeys(type, kDefaultEscapeDelayMs).usable()) {
      missing.insert(type);
      continue;
    }
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(type) + ": " + c.what);
      std::string codes;
      std::chrono::milliseconds took{};
      for (int tries = 0; tries < 10 && (tries == 0 || took >= kWithin); ++tries)
        codes = TypedKeys(type, kDefaultEscapeDelayMs).codes_for(c.first, 50ms, c.second, took);
      if (took >= kWithin) GTEST_SKIP() << "the machine is too busy to type two pieces 50 ms apart";
      EXPECT_EQ(codes, c.codes);
    }
  }
  for (const std::string& type : missing) GTEST_SKIP() << "no terminfo entry for " << type;
}

}  // namespace
}  // namespace pwk
