// The terminal console in a real terminal: the probe program's picture, keys and the terminal
// it leaves behind, read back from tmux.
#include <gtest/gtest.h>
#include <signal.h>

#include "tests/tmux_session.h"

namespace pwk::testing {
namespace {

const std::string kProbe = std::string("'") + PWK_CONSOLE_PROBE + "'";
// After the probe: its exit status, and the terminal's line modes as the shell finds them.
const std::string kReport =
    "; echo \"status $?\"; stty -a | grep -o -w -e '-\\?isig' -e '-\\?icanon' -e '-\\?echo' "
    "| tr '\\n' ' '; exec sleep 600";

class TerminalConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  }
  // The probe, reporting afterwards; waits until its picture is up.
  std::unique_ptr<TmuxSession> start_probe(TmuxOptions options = {}) {
    auto session = std::make_unique<TmuxSession>(kProbe + kReport, std::move(options));
    EXPECT_TRUE(session->wait_for_text("Keys:")) << session->text();
    return session;
  }
  // The probe's picture is still there and the terminal is back in its usual modes.
  static void expect_restored(TmuxSession& session, int status) {
    std::string status_line = "status " + std::to_string(status);
    ASSERT_TRUE(session.wait_for_text("isig icanon echo")) << session.text();
    EXPECT_NE(session.text().find(status_line), std::string::npos) << session.text();
    EXPECT_EQ(screen_text(session.screen(), 10, 5, 1), "╔");
    EXPECT_EQ(session.pane_value("#{alternate_on}"), "0");
    EXPECT_EQ(session.pane_value("#{cursor_flag}"), "1");
    EXPECT_EQ(session.pane_value("#{keypad_cursor_flag}"), "0");
    // What the shell writes next is in the terminal's own colours.
    TerminalScreen screen = session.screen();
    for (const auto& row : screen) {
      std::string text;
      for (const TerminalCell& cell : row) text += cell.glyph;
      size_t at = text.find(status_line);
      if (at == std::string::npos) continue;
      const TerminalCell& s = row[at];  // all glyphs before it are one byte wide
      EXPECT_EQ(s.fg, -1);
      EXPECT_EQ(s.bg, -1);
      EXPECT_FALSE(s.bold || s.blink || s.reverse);
    }
  }
};

TEST_F(TerminalConsoleTest, ShowsFrameGlyphsAndSixteenColours) {
  auto session = start_probe();
  TerminalScreen screen = session->screen();
  ASSERT_EQ(screen.size(), 25u);
  auto at = [&](int column, int row) { return screen[row - 1][column - 1]; };
  struct Expected {
    int column, row;
    const char* glyph;
  };
  for (auto [column, row, glyph] : {Expected{10, 5, "╔"},
                                    {11, 5, "═"},
                                    {49, 5, "═"},
                                    {50, 5, "╗"},
                                    {10, 6, "║"},
                                    {50, 11, "║"},
                                    {10, 12, "╚"},
                                    {30, 12, "═"},
                                    {50, 12, "╝"}}) {
    SCOPED_TRACE(std::to_string(column) + "," + std::to_string(row));
    EXPECT_EQ(at(column, row).glyph, glyph);
    EXPECT_EQ(at(column, row).fg, terminal_colour(15));
    EXPECT_EQ(at(column, row).bg, terminal_colour(4));
  }
  struct Text {
    int row;
    std::string text;
    int fg, bg;
    bool blink;
  };
  for (const auto& [row, text, fg, bg, blink] : {Text{6, "Yellow on Blue", 14, 1, false},
                                                 {7, "Blinking LightRed", 12, 1, true},
                                                 {8, "Black on LightGray", 0, 7, false},
                                                 {9, "Arrows ► ◄ escape ←[2J", 15, 1, false}}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(screen_text(screen, 13, row, 30).substr(0, text.size()), text);
    EXPECT_EQ(at(13, row).fg, terminal_colour(fg));
    EXPECT_EQ(at(13, row).bg, terminal_colour(bg));
    EXPECT_EQ(at(13, row).blink, blink);
    EXPECT_FALSE(at(13, row).bold);
  }
  EXPECT_EQ(at(40, 10).bg, terminal_colour(1));  // the cleared inner window
  EXPECT_EQ(at(40, 10).fg, terminal_colour(3));
  EXPECT_EQ(session->pane_value("#{cursor_flag}"), "0");  // hidden until the first key
}

TEST_F(TerminalConsoleTest, EightColourTerminalShowsBrightForegroundsAsBold) {
  TmuxOptions options;
  options.terminal = "screen";
  auto session = start_probe(options);
  TerminalScreen screen = session->screen();
  ASSERT_EQ(screen.size(), 25u);
  struct Expected {
    int column, row, fg, bg;
    bool bold;
  };
  for (auto [column, row, fg, bg, bold] : {Expected{10, 5, 7, 1, true},
                                           {13, 6, 3, 4, true},
                                           {13, 7, 1, 4, true},
                                           {13, 8, 0, 7, false},
                                           {40, 10, 6, 4, false}}) {
    SCOPED_TRACE(std::to_string(column) + "," + std::to_string(row));
    const TerminalCell& cell = screen[row - 1][column - 1];
    EXPECT_EQ(cell.fg, fg);
    EXPECT_EQ(cell.bg, bg);
    EXPECT_EQ(cell.bold, bold);
  }
}

TEST_F(TerminalConsoleTest, KeysArriveAsPcKeyCodes) {
  auto session = start_probe();
  struct Key {
    const char* tmux_name;
    const char* codes;
  };
  // The keys with modifiers come from terminfo's names where the entry has them and from
  // xterm's forms where it has not.
  const Key keys[] = {
      {"Up", "0 72"},      {"Down", "0 80"},   {"Left", "0 75"},    {"Right", "0 77"},
      {"Home", "0 71"},    {"End", "0 79"},    {"PPage", "0 73"},   {"NPage", "0 81"},
      {"IC", "0 82"},      {"DC", "0 83"},     {"F1", "0 59"},      {"F10", "0 68"},
      {"BSpace", "8"},     {"C-h", "8"},       {"C-c", "3"},        {"Escape", "27"},
      {"Tab", "9"},        {"a", "97"},        {"Z", "90"},         {"é", "130"},
      {"½", "171"},        {"╬", "206"},       {"C-Left", "0 115"}, {"C-Right", "0 116"},
      {"C-Home", "0 119"}, {"C-End", "0 117"}, {"S-F1", "0 84"},    {"S-F10", "0 93"},
      {"C-F1", "0 94"},    {"C-F10", "0 103"}, {"M-F1", "0 104"},   {"M-F10", "0 113"},
      {"F11", "0 133"},    {"F12", "0 134"},   {"S-F12", "0 136"},  {"C-F11", "0 137"},
      {"M-F12", "0 140"},  {"M-q", "0 16"},    {"M-X", "0 45"},     {"M-m", "0 50"},
      {"M-1", "0 120"},    {"M-=", "0 131"},
  };
  std::string line = "Keys:";
  for (const Key& key : keys) {
    SCOPED_TRACE(key.tmux_name);
    line += std::string(" ") + key.codes;
    session->send_keys({key.tmux_name});
    // The codes wrap from row 14 on to the rows below.
    EXPECT_TRUE(session->wait_for_text(line + " ")) << session->text();
  }
  EXPECT_EQ(session->pane_value("#{cursor_flag}"), "1");
  int length = static_cast<int>(line.size());
  EXPECT_EQ(session->pane_value("#{cursor_x},#{cursor_y}"),
            std::to_string(length % 80) + "," + std::to_string(13 + length / 80));
  session->send_keys({"KPEnter"});  // ends it as ENTER does
  expect_restored(*session, 0);
  // The program's last cursor position is where the shell carries on.
  EXPECT_EQ(session->row_text(15 + length / 80).substr(0, 13), "Done.status 0");
}

TEST_F(TerminalConsoleTest, TerminalRestoredWhenKilled) {
  struct Case {
    int signal_number;
    int status;  // as the shell reports it
  };
  for (auto [signal_number, status] : {Case{SIGTERM, 128 + SIGTERM}, Case{SIGHUP, 0}}) {
    SCOPED_TRACE(signal_number);
    auto session = start_probe();
    std::vector<int> children = session->command_children();
    ASSERT_EQ(children.size(), 1u);
    ASSERT_EQ(kill(children[0], signal_number), 0);
    expect_restored(*session, status);
    // The shell carries on where the program's cursor stood, after "Keys:".
    std::string row = session->row_text(14);
    EXPECT_EQ(row.substr(0, 5), "Keys:");
    EXPECT_NE(row[5], ' ') << row;
  }
}

TEST_F(TerminalConsoleTest, RedrawsAfterResizeAndNamesTheSizeWhileTooSmall) {
  auto session = start_probe();
  session->resize(60, 20);
  EXPECT_TRUE(
      session->wait_for_text("pwk: the terminal must be at least 80x24 (this one is 60x20)"))
      << session->text();
  // On 24 rows the picture's first row is left out; growing, tmux brings back rows of the old
  // picture first, and the redraw puts each in its place.
  for (int rows : {24, 25, 24}) {
    SCOPED_TRACE(rows);
    session->resize(80, rows);
    const int top = rows == 25 ? 1 : 0;  // the terminal row that shows the picture's first row
    EXPECT_TRUE(session->wait_until([&](const TerminalScreen& screen) {
      return static_cast<int>(screen.size()) == rows &&
             (top == 0 || screen_text(screen, 1, 1, 80) == std::string(80, ' ')) &&
             screen_text(screen, 10, 4 + top, 1) == "╔" &&
             screen_text(screen, 13, 5 + top, 14) == "Yellow on Blue" &&
             screen_text(screen, 1, 13 + top, 5) == "Keys:";
    })) << session->text();
  }
  session->send_keys({"a"});
  EXPECT_TRUE(session->wait_for_text("Keys: 97"));
  EXPECT_EQ(session->pane_value("#{cursor_x},#{cursor_y}"), "8,12");
}

}  // namespace
}  // namespace pwk::testing
