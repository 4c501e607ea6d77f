// Keys as a real terminal delivers them, in a pane of each terminal type users have: sequences
// that arrive in two pieces with a real pause between them, the strings terminals send as
// replies, and the escape delay that tells the two apart, read back through the probe program.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/tmux_session.h"

namespace pwk::testing {
namespace {

const std::string kProbe = std::string("'") + PWK_CONSOLE_PROBE + "'; exec sleep 600";

// What the terminal sends, in the pieces it sends it in, and how long nothing follows it.
struct Typed {
  const char* what;
  std::vector<std::string> pieces;
  std::chrono::milliseconds quiet_after = 0ms;
};

// The probe's line of codes from "Keys:" on, its rows joined, without the blanks after it.
std::string keys_line(TmuxSession& session) {
  std::string shown = session.text();
  std::erase(shown, '\n');
  const std::size_t at = shown.find("Keys:");
  if (at == std::string::npos) return shown;
  shown.erase(0, at);
  shown.erase(shown.find_last_not_of(' ') + 1);
  return shown;
}

class KeysOnTerminalType : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    const std::string check = "infocmp '" + GetParam() + "' >/dev/null 2>&1";
    if (std::system(check.c_str()) != 0)
      GTEST_SKIP() << "this machine has no terminfo entry for " << GetParam();
  }
  // The probe in a pane of the type, with ESCDELAY as given ("" is no number: the default).
  std::unique_ptr<TmuxSession> start_probe(const std::string& escape_delay) {
    TmuxOptions options;
    options.terminal = GetParam();
    options.environment.push_back("ESCDELAY=" + escape_delay);
    auto session = std::make_unique<TmuxSession>(kProbe, options);
    EXPECT_TRUE(session->wait_for_text("Keys:")) << session->text();
    return session;
  }
  // Sends each of `typed` piece by piece, `gap` apart, then "x", and expects the probe to show
  // `codes`, then 120 for the "x", and nothing more.
  static void expect_codes(TmuxSession& session, const std::vector<Typed>& typed,
                           std::chrono::milliseconds gap, const std::string& codes) {
    for (const Typed& t : typed) {
      for (std::size_t i = 0; i < t.pieces.size(); ++i) {
        if (i > 0) std::this_thread::sleep_for(gap);
        session.send_bytes(t.pieces[i]);
      }
      std::this_thread::sleep_for(t.quiet_after);
    }
    session.send_bytes("x");
    const std::string line = "Keys:" + codes + " 120";
    EXPECT_TRUE(session.wait_for_text(line)) << session.text();
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(keys_line(session), line);
  }
};

// 50 ms apart, as pieces come over ssh, with a delay of a second: twenty times the gap, so that
// a busy machine that sleeps long between the pieces still keeps them within it.
TEST_P(KeysOnTerminalType, PiecesWithinTheEscapeDelayAreOneKeyOrNone) {
  auto session = start_probe("1000");
  expect_codes(*session,
               {{"an unknown sequence", {"\x1b[9", "9~"}},
                {"Up, split after ESC", {"\x1b", "[A"}},
                {"Ctrl-Left, split before its last byte", {"\x1b[1;5", "D"}},
                {"an OSC reply ended by BEL", {"\x1b]11;rgb:0000/", "0000/0000\x07"}},
                {"an OSC reply split inside its ESC \\", {"\x1b]11;rgb:0/0/0\x1b", "\\"}},
                {"a DCS reply", {"\x1bP1$r0", "m\x1b\\"}},
                {"an APC reply", {"\x1b_Gi=1;", "OK\x1b\\"}}},
               50ms, " 0 72 0 115");
}

// With a delay of 10 ms, pieces a second apart: Escape, then the rest as the characters it is.
TEST_P(KeysOnTerminalType, PiecesFartherApartThanTheEscapeDelayAreKeysOfTheirOwn) {
  auto session = start_probe("10");
  expect_codes(*session, {{"Escape, then [A", {"\x1b", "[A"}}}, 1000ms, " 27 91 65");
}

// The default delay: Escape alone; strings dropped whole, however long; one that never ends
// ends when its bytes stop; ESC P alone is Alt-Shift-P; the VT220's F13 to F20 where the entry
// gives them to no other key.
TEST_P(KeysOnTerminalType, TheTerminalsStringsAreNoKeys) {
  auto session = start_probe("");
  expect_codes(
      *session,
      {{"Escape", {"\x1b"}, 1000ms},
       {"OSC, BEL", {"\x1b]10;rgb:ffff/ffff/ffff\x07"}},
       {"OSC, ESC \\", {"\x1b]11;rgb:0000/0000/0000\x1b\\"}},
       {"DCS", {"\x1bP>|terminal(1.0)\x1b\\"}},
       {"APC", {"\x1b_Gi=31;OK\x1b\\"}},
       {"a long OSC", {"\x1b]52;c;" + std::string(6000, 'A') + "\x07"}},
       {"an OSC never ended", {"\x1b]11;rgb:00"}, 1000ms},
       {"y", {"y"}},
       {"Alt-Shift-P", {"\x1bP"}, 1000ms},
       {"VT220 F13 to F20", {"\x1b[25~\x1b[26~\x1b[28~\x1b[29~\x1b[31~\x1b[32~\x1b[33~\x1b[34~"}}},
      0ms, " 27 121 0 25 0 84 0 85 0 86 0 87 0 88 0 89 0 90 0 91");
}

INSTANTIATE_TEST_SUITE_P(Types, KeysOnTerminalType,
                         ::testing::Values("linux", "screen", "xterm-256color", "tmux-256color"),
                         [](const auto& info) {
                           std::string name = info.param;
                           std::erase(name, '-');
                           return name;
                         });

}  // namespace
}  // namespace pwk::testing
