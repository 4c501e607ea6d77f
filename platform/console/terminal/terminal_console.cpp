// The terminal console: the screen model drawn with ncursesw on the normal screen (rows 2 to 25
// of it on a terminal of 24 rows), keys from the terminal's keyboard, tones as the terminal bell.
#include "platform/console/terminal/terminal_console.h"

#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>

#define NCURSES_NOMACROS
#include <curses.h>

#include "platform/console/terminal/curses_palette.h"
#include "platform/console/terminal/key_table.h"
#include "platform/console/terminal/terminal_keyboard.h"
#include "platform/console/terminal/terminal_signals.h"
#include "platform/console/terminal/terminfo_caps.h"
#include "platform/shared/coarse_clock.h"
#include "platform/shared/cp437.h"

namespace pwk {
namespace {

using Clock = std::chrono::steady_clock;

// The first row of the screen never holds more than its background, so a terminal one row
// short shows the other 24.
constexpr int kSmallestRows = kScreenRows - 1;
constexpr int kResizeSettleMs = 50;
// How often a search looks at the keyboard for CTRL-C.
constexpr int64_t kCtrlCLookMs = 20;

struct OpenTerminal {
  bool open = false;
  SCREEN* screen = nullptr;
  termios original_modes{};
  bool linux_console = false;
  int cursor_row = 0;  // where the program's cursor stands on the terminal, 0-based
  int cursor_column = 0;
  bool size_notice_shown = false;  // the terminal is too small and shows the notice instead
};

OpenTerminal terminal;

std::string size_needed(int columns, int rows) {
  return "pwk: the terminal must be at least " + std::to_string(kScreenColumns) + "x" +
         std::to_string(kSmallestRows) + " (this one is " + std::to_string(columns) + "x" +
         std::to_string(rows) + ")";
}

bool too_small(int columns, int rows) {
  return columns < kScreenColumns || rows < kSmallestRows;
}

// The screen rows that do not fit above the terminal's first row: 1 on a terminal of 24 rows.
int rows_left_out(int rows) {
  return rows < kScreenRows ? kScreenRows - rows : 0;
}

bool terminal_size(int& columns, int& rows) {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0)
    return false;
  columns = size.ws_col;
  rows = size.ws_row;
  return true;
}

// NO_COLOR, set and not empty, asks for a screen without colours.
bool colours_wanted() {
  const char* no_color = std::getenv("NO_COLOR");
  return !no_color || !*no_color;
}

// The glyphs go out as UTF-8; a user locale of another code set still gets them so.
void use_utf8_characters() {
  std::setlocale(LC_CTYPE, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
}

class TerminalConsole : public ConsoleBackend {
 public:
  explicit TerminalConsole(int escape_delay_ms) : keyboard_(STDIN_FILENO, escape_delay_ms) {}
  ~TerminalConsole() override { close_terminal_console(); }

  void present(const ScreenImage& screen) override {
    wanted_ = screen;
    handle_resize();
    draw();
  }

  bool key_ready() override {
    if (keyboard_.codes().empty() && !keyboard_.input_ended()) {
      handle_resize();
      keyboard_.wait_for_input(0);
    }
    return !keyboard_.codes().empty() || keyboard_.input_ended();
  }

  std::optional<uint8_t> next_code() override {
    std::deque<uint8_t>& codes = keyboard_.codes();
    while (codes.empty()) {
      if (keyboard_.input_ended()) return std::nullopt;
      handle_resize();
      keyboard_.wait_for_input(-1);
    }
    uint8_t code = codes.front();
    codes.pop_front();
    return code;
  }

  // The keyboard is looked at every kCtrlCLookMs at most; the codes decoded already are looked
  // through every time, which costs nothing while none wait.
  bool take_ctrl_c() override {
    if (!keyboard_.input_ended()) {
      const int64_t now = coarse_now_ms();
      if (now - keyboard_looked_at_ms_ >= kCtrlCLookMs) {
        keyboard_looked_at_ms_ = now;
        handle_resize();
        keyboard_.wait_for_input(0);
      }
    }
    std::deque<uint8_t>& codes = keyboard_.codes();
    const std::size_t through = codes_through_ctrl_c(codes.begin(), codes.end());
    codes.erase(codes.begin(), codes.begin() + static_cast<std::ptrdiff_t>(through));
    return through > 0;
  }

  void pause(uint16_t ms) override {
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      handle_resize();
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return;
      poll(nullptr, 0, static_cast<int>(left.count()));  // a signal wakes it early
    }
  }

  // A Linux virtual console rings its bell at the asked pitch and length, so the bell waits for
  // the end of the tone; other terminals ring at its start.
  void tone_on(uint16_t hz) override {
    tone_hz_ = hz;
    tone_started_ = Clock::now();
    if (!terminal.linux_console) ::beep();
  }

  void tone_off() override {
    if (tone_hz_ == 0) return;
    if (terminal.linux_console) {
      auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - tone_started_);
      std::string set = "\x1b[10;" + std::to_string(tone_hz_) + "]\x1b[11;" +
                        std::to_string(ms.count() > 0 ? ms.count() : 1) + "]";
      if (write(STDOUT_FILENO, set.data(), set.size()) >= 0) ::beep();
    }
    tone_hz_ = 0;
  }

  void bell() override { ::beep(); }
  void set_break_check(bool) override {}  // CTRL-C always arrives as the key code 3
  uint16_t equipment_list() override { return palette_has_colours() ? 0x0020 : 0x0030; }

 private:
  // Every cell goes to curses, whose doupdate sends the terminal only the cells that differ
  // from what it shows.
  void draw() {
    int rows = getmaxy(stdscr), columns = getmaxx(stdscr);
    if (too_small(columns, rows)) {
      draw_size_notice(columns, rows);
      return;
    }
    const int first = rows_left_out(rows);
    for (int y = first; y < kScreenRows; ++y)
      for (int x = 0; x < kScreenColumns; ++x) draw_cell(y - first, x, wanted_.cells[y][x]);
    terminal.size_notice_shown = false;
    // A cursor on a row left out stands on the terminal's first row.
    terminal.cursor_row = std::max(wanted_.cursor_row - 1 - first, 0);
    terminal.cursor_column = wanted_.cursor_column - 1;
    set_cursor_visible(wanted_.cursor_visible());
    wmove(stdscr, terminal.cursor_row, terminal.cursor_column);
    wnoutrefresh(stdscr);
    doupdate();
  }

  void draw_cell(int y, int x, Cell cell) {
    wchar_t text[2] = {static_cast<wchar_t>(kCp437Glyphs[cell.glyph]), L'\0'};
    CursesLook look = look_for(cell.attribute);
    cchar_t character;
    setcchar(&character, text, static_cast<attr_t>(look.attributes), look.pair, nullptr);
    mvwadd_wch(stdscr, y, x, &character);
  }

  void draw_size_notice(int columns, int rows) {
    werase(stdscr);
    std::string notice = size_needed(columns, rows);
    mvwaddnstr(stdscr, 0, 0, notice.c_str(), columns);
    set_cursor_visible(false);
    wnoutrefresh(stdscr);
    doupdate();
    terminal.size_notice_shown = true;
  }

  void set_cursor_visible(bool visible) {
    if (cursor_visible_ == visible) return;
    curs_set(visible ? 1 : 0);
    cursor_visible_ = visible;
  }

  // A resize usually comes as a burst of signals, and the terminal may still be rearranging its
  // own screen when the first arrives; the picture is redrawn once the size has settled.
  void handle_resize() {
    if (!take_resize()) return;
    do poll(nullptr, 0, kResizeSettleMs);
    while (take_resize());
    int columns = 0, rows = 0;
    if (!terminal_size(columns, rows)) return;
    resizeterm(rows, columns);
    // The terminal may have moved its cursor while resizing (tmux does, bringing back rows); an
    // absolute move tells curses where it is before everything is drawn again.
    mvcur(-1, -1, 0, 0);
    std::fflush(stdout);  // curses sends that move through standard output
    clearok(curscr, TRUE);
    draw();
  }

  ScreenImage wanted_;
  std::optional<bool> cursor_visible_;  // unknown until the first picture sets it
  TerminalKeyboard keyboard_;
  int64_t keyboard_looked_at_ms_ = 0;
  uint16_t tone_hz_ = 0;
  Clock::time_point tone_started_;
};

}  // namespace

std::unique_ptr<ConsoleBackend> open_terminal_console(std::string& problem) {
  if (terminal.open) {
    problem = "pwk: the terminal is already in use";
    return nullptr;
  }
  if (!isatty(STDOUT_FILENO)) {
    problem = "pwk: the output is not a terminal";
    return nullptr;
  }
  problem = terminal_refusal(STDOUT_FILENO);
  if (!problem.empty()) return nullptr;
  int columns = 0, rows = 0;
  if (terminal_size(columns, rows) && too_small(columns, rows)) {
    problem = size_needed(columns, rows);
    return nullptr;
  }
  use_utf8_characters();
  tcgetattr(STDOUT_FILENO, &terminal.original_modes);
  // Armed before newterm, so curses leaves these signals to us.
  arm_terminal_signals(STDOUT_FILENO, terminal.original_modes);
  terminal.screen = newterm(nullptr, stdout, stdin);
  if (!terminal.screen) {
    disarm_terminal_signals();
    problem = "pwk: the terminal cannot be set up";
    return nullptr;
  }
  terminal.open = true;
  const char* term = std::getenv("TERM");
  terminal.linux_console = term && std::strncmp(term, "linux", 5) == 0;
  stay_on_normal_screen();
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  bind_pc_keys();
  meta(stdscr, TRUE);
  set_up_palette(colours_wanted());
  std::string reset = terminal_reset_bytes();
  if (terminal.linux_console) reset += "\x1b[10]\x1b[11]";  // the bell's own pitch and length
  set_signal_reset_bytes(reset);
  static bool registered = false;
  if (!registered) registered = std::atexit(close_terminal_console) == 0;
  return std::make_unique<TerminalConsole>(escape_delay_ms(std::getenv("ESCDELAY")));
}

void close_terminal_console() {
  if (!terminal.open) return;
  terminal.open = false;
  if (terminal.linux_console) std::fputs("\x1b[10]\x1b[11]", stdout);
  // Told that the terminal's own colours are in use, curses no longer blanks the bottom row in
  // them on its way out: the row keeps the colours of the program's last picture.
  use_default_colors();
  endwin();
  // curses leaves the cursor on the last row; it goes back where the program left it, or to the
  // start of the row under the size notice.
  std::string place = terminal.size_notice_shown
                          ? cursor_address_bytes(0, 0) + "\r\n"
                          : cursor_address_bytes(terminal.cursor_row, terminal.cursor_column);
  std::fputs(place.c_str(), stdout);
  std::fflush(stdout);
  tcsetattr(STDOUT_FILENO, TCSANOW, &terminal.original_modes);
  delscreen(terminal.screen);
  terminal.screen = nullptr;
  disarm_terminal_signals();
}

}  // namespace pwk
