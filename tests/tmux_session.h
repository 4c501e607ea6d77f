// Runs a command in a detached tmux pane of its own, types into it and reads its screen back
// cell by cell with colours, so tests can check what a person would see in a real terminal.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace pwk::testing {

using namespace std::chrono_literals;

// One cell as the terminal shows it. Colours are terminal colour numbers (0-255), -1 for the
// terminal's own colour.
struct TerminalCell {
  std::string glyph = " ";  // UTF-8
  int fg = -1;
  int bg = -1;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
};

using TerminalScreen = std::vector<std::vector<TerminalCell>>;  // [row][column], 0-based

// The terminal colour number that shows the PC colour `pc` (0-15).
int terminal_colour(int pc);
// Reads the output of capture-pane -p -e into cells; rows are padded to `columns`.
TerminalScreen parse_capture(std::string_view capture, int columns);

// The glyphs of `length` cells from (column, row), 1-based, as UTF-8.
std::string screen_text(const TerminalScreen& screen, int column, int row, int length);
// The number of characters of a UTF-8 text.
int characters(const std::string& text);

// A text expected on the screen from (column, row), 1-based, in the PC colours `fg` on `bg`.
struct ExpectedText {
  int column, row;
  std::string text;
  int fg, bg;
  bool blink = false;
};

struct TmuxOptions {
  int columns = 80;
  int rows = 25;
  std::string terminal = "tmux-256color";  // TERM inside the pane
  std::vector<std::string> environment;    // NAME=value for the command
  std::string output_file;  // when set, every byte the command writes to the pane is copied here
};

class TmuxSession {
 public:
  static bool available();

  // Starts `shell_command` (run by sh) in a new session on a private server.
  explicit TmuxSession(const std::string& shell_command, TmuxOptions options = {});
  ~TmuxSession();  // ends the server and everything in it
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // Keys by tmux's names: "Enter", "Up", "F1", "C-c", "é", ...
  void send_keys(const std::vector<std::string>& keys);
  // `bytes` as the terminal would send them, in one write to the pane, whatever they hold.
  void send_bytes(std::string_view bytes);
  void resize(int columns, int rows);

  TerminalScreen screen();
  // Row `row` (1-based) as plain text, trailing blanks kept.
  std::string row_text(int row);
  // The screen as text, each row its full width and a line feed.
  std::string text();
  // The waits are generous: on a loaded machine (a sanitized build, many tests at once) a pane
  // can take seconds to start, and a program that hangs still fails them.
  // True once `text` shows on the screen, read row after row as one line (so it may wrap);
  // false after `timeout`.
  bool wait_for_text(std::string_view text, std::chrono::milliseconds timeout = 20s);
  // True when `text` is on the screen or in the rows that have scrolled off its top. A clear of
  // the whole screen does not move the picture into those rows.
  bool shown_or_scrolled_off(std::string_view text);
  // True once `done` holds for the screen; false after `timeout`.
  bool wait_until(const std::function<bool(const TerminalScreen&)>& done,
                  std::chrono::milliseconds timeout = 20s);
  // A tmux format of the pane, such as "#{cursor_x}".
  std::string pane_value(const std::string& format);
  // The process ids of the pane's command's children.
  std::vector<int> command_children();

 private:
  std::string tmux(std::vector<std::string> arguments, int* status = nullptr);

  std::string socket_;
  int columns_;
};

}  // namespace pwk::testing
