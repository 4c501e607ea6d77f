// The tmux harness: each session on a private server socket, always killed at the end.
#include "tests/tmux_session.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace pwk::testing {
namespace {

// Runs `arguments` with its output captured; `status` gets the exit status.
std::string run(const std::vector<std::string>& arguments, int* status) {
  int output[2];
  // Close-on-exec keeps a child forked by another thread at the same time from holding the write
  // end open, which would delay the end of output that the read loop waits for.
  if (pipe2(output, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    // The copy made by dup2 does not carry the close-on-exec flag, so standard output survives
    // execvp while the pipe's own descriptors close.
    dup2(output[1], STDOUT_FILENO);
    int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDERR_FILENO);
    close(output[0]);
    // TMUX describes the session a client runs inside; without it, tests started from a tmux pane
    // behave as they do outside one.
    unsetenv("TMUX");
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // _exit leaves out the parent's exit handlers and the stdio buffers copied by fork. A missing
    // tmux thus shows up as status 127, which available() takes as no.
    _exit(127);
  }
  // While the parent holds the write end, read cannot return 0 and the loop below would not
  // finish.
  close(output[1]);
  std::string text;
  char buffer[4096];
  // Drained before waitpid: a child with more output than the pipe holds would block in its write
  // and not exit.
  for (ssize_t n; (n = read(output[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    text.append(buffer, static_cast<size_t>(n));
  }
  close(output[0]);
  int wait_status = 0;
  while (waitpid(child, &wait_status, 0) < 0 && errno == EINTR) {
  }
  // A child ended by a signal has no exit status and counts as -1, so it differs from success.
  if (status) *status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  return text;
}

// The process id separates test programs running side by side, the counter the sessions within
// one: process 4711 gets pwk-test-4711-0, then pwk-test-4711-1.
std::string unique_socket_name() {
  static std::atomic<int> counter{0};
  return "pwk-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
}

void apply_sgr(const std::vector<int>& codes, TerminalCell& pen) {
  // ESC[m arrives as an empty list and means the same as code 0.
  if (codes.empty()) pen = TerminalCell{};
  for (size_t i = 0; i < codes.size(); ++i) {
    int c = codes[i];
    // Moves `i` past the colour's parameters, so that they are not read as codes themselves: in
    // 38;5;208 the 5 would otherwise turn on blink. From i = 0 it takes 208 and leaves i at 2, and
    // the loop goes on at 3. A sequence cut short leaves the colour as it was.
    auto extended_colour = [&](int& colour) {
      if (i + 2 < codes.size() && codes[i + 1] == 5) {
        colour = codes[i + 2];
        i += 2;
      } else if (i + 1 < codes.size() && codes[i + 1] == 2) {
        colour = -2;  // direct colour: not one of the palette
        i += 4;
      }
    };
    if (c == 0) {
      pen = TerminalCell{};
    } else if (c == 1) {
      pen.bold = true;
    } else if (c == 22) {
      pen.bold = false;
    } else if (c == 5) {
      pen.blink = true;
    } else if (c == 25) {
      pen.blink = false;
    } else if (c == 7) {
      pen.reverse = true;
    } else if (c == 27) {
      pen.reverse = false;
    } else if (c >= 30 && c <= 37) {
      pen.fg = c - 30;
    } else if (c == 38) {
      extended_colour(pen.fg);
    } else if (c == 39) {
      pen.fg = -1;
    } else if (c >= 40 && c <= 47) {
      pen.bg = c - 40;
    } else if (c == 48) {
      extended_colour(pen.bg);
    } else if (c == 49) {
      pen.bg = -1;
    } else if (c >= 90 && c <= 97) {
      // The bright colours follow the first eight: 93 gives 11.
      pen.fg = c - 90 + 8;
    } else if (c >= 100 && c <= 107) {
      pen.bg = c - 100 + 8;
    }
  }
}

}  // namespace

// PC colours have blue in bit 0 and red in bit 2, terminal colours the reverse, so the table swaps
// those bits. Yellow, 14, is 6 plus bright: 6 becomes 3, and the result is 11. `pc` must not be
// negative.
int terminal_colour(int pc) {
  static constexpr int kTerminal[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kTerminal[pc % 8] + (pc >= 8 ? 8 : 0);
}

TerminalScreen parse_capture(std::string_view capture, int columns) {
  TerminalScreen screen;
  std::vector<TerminalCell> row;
  TerminalCell pen;  // the attributes carry on from one line to the next
  size_t i = 0;
  auto end_row = [&] {
    // Brings short and long lines alike to the pane's width, so that a column can be indexed
    // without a check of its row's length.
    row.resize(static_cast<size_t>(columns));
    screen.push_back(std::move(row));
    row.clear();
  };
  while (i < capture.size()) {
    unsigned char c = static_cast<unsigned char>(capture[i]);
    if (c == '\n') {
      end_row();
      ++i;
    } else if (c == 0x1b && i + 1 < capture.size() && capture[i + 1] == '[') {
      // Looks for the final byte of the sequence. One that does not end in m is skipped whole; one
      // without an end finishes the parse.
      size_t j = i + 2;
      while (j < capture.size() && !(capture[j] >= 0x40 && capture[j] <= 0x7e)) ++j;
      if (j < capture.size() && capture[j] == 'm') {
        std::vector<int> codes;
        std::stringstream params(std::string(capture.substr(i + 2, j - i - 2)));
        // An empty parameter counts as 0: 1;;31 gives 1, 0, 31.
        for (std::string part; std::getline(params, part, ';');)
          codes.push_back(part.empty() ? 0 : std::atoi(part.c_str()));
        apply_sgr(codes, pen);
      }
      i = j + 1;
    } else {
      // The lead byte tells the length of the UTF-8 character, which fills one cell: 0xE2, which
      // starts ╔, gives 3.
      size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      TerminalCell cell = pen;
      cell.glyph = std::string(capture.substr(i, length));
      row.push_back(cell);
      i += length;
    }
  }
  if (!row.empty()) end_row();
  return screen;
}

// Rows and columns count from 1, and `column` must be at least 1. A row off the screen gives an
// empty string; a stretch past the right edge is cut there.
std::string screen_text(const TerminalScreen& screen, int column, int row, int length) {
  std::string text;
  if (row < 1 || static_cast<size_t>(row) > screen.size()) return text;
  const std::vector<TerminalCell>& cells = screen[static_cast<size_t>(row - 1)];
  for (int x = column; x < column + length && x <= static_cast<int>(cells.size()); ++x)
    text += cells[static_cast<size_t>(x - 1)].glyph;
  return text;
}

// Counts the bytes that do not continue a UTF-8 character: café has five bytes and gives 4.
int characters(const std::string& text) {
  int n = 0;
  for (char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

bool TmuxSession::available() {
  int status = -1;
  run({"tmux", "-V"}, &status);
  return status == 0;
}

TmuxSession::TmuxSession(const std::string& shell_command, TmuxOptions options)
    : socket_(unique_socket_name()), columns_(options.columns) {
  const std::string columns = std::to_string(options.columns);
  const std::string rows = std::to_string(options.rows);
  // No "Pane is dead" line, which would scroll the picture up; the pane's size from its first
  // moment on, not only once the session has settled; the command run by sh, whatever the
  // user's login shell (an account that may not log in has one that refuses to run anything).
  // clang-format off
  std::vector<std::string> arguments = {
      "start-server", ";",
      "set-option", "-g", "remain-on-exit", "on", ";",
      "set-option", "-g", "remain-on-exit-format", "", ";",
      "set-option", "-g", "scroll-on-clear", "off", ";",
      "set-option", "-g", "default-terminal", options.terminal, ";",
      "set-option", "-g", "default-size", columns + "x" + rows, ";",
      "set-option", "-g", "default-shell", "/bin/sh", ";",
      "new-session", "-d", "-x", columns, "-y", rows};
  // clang-format on
  for (const std::string& variable : options.environment) {
    arguments.push_back("-e");
    arguments.push_back(variable);
  }
  // Comes after the options of new-session; as a single argument it is handed to the shell whole,
  // quotes and semicolons included.
  arguments.push_back(shell_command);
  // In the same command list, so that the pipe is there before the pane's first output is read.
  if (!options.output_file.empty())
    arguments.insert(arguments.end(), {";", "pipe-pane", "cat > '" + options.output_file + "'"});
  int status = -1;
  tmux(arguments, &status);
  if (status != 0) throw std::runtime_error("tmux could not start: " + shell_command);
}

TmuxSession::~TmuxSession() {
  // The server belongs to this session alone, so ending it also ends whatever still runs in the
  // pane.
  tmux({"kill-server"});
}

std::string TmuxSession::tmux(std::vector<std::string> arguments, int* status) {
  // -L picks the private socket, -f /dev/null keeps the user's configuration out, and -u has tmux
  // treat the output as UTF-8. These must stand before the command's name.
  arguments.insert(arguments.begin(), {"tmux", "-u", "-L", socket_, "-f", "/dev/null"});
  return run(arguments, status);
}

void TmuxSession::send_keys(const std::vector<std::string>& keys) {
  std::vector<std::string> arguments = {"send-keys"};
  arguments.insert(arguments.end(), keys.begin(), keys.end());
  tmux(arguments);
}

void TmuxSession::send_bytes(std::string_view bytes) {
  // Pasted from a buffer, which reaches the pane in one write however long it is.
  char path[] = "/tmp/pwk-typed-XXXXXX";
  // mkstemp writes the chosen name into `path`, which therefore has to be a writable array.
  const int file = mkstemp(path);
  if (file < 0) throw std::runtime_error("no file for the bytes to type");
  const bool written =
      write(file, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  close(file);
  if (written)
    tmux({"load-buffer", "-b", "typed", path, ";", "paste-buffer", "-b", "typed", "-d", "-r"});
  // tmux() has waited for its client by now, so the buffer is loaded. The file goes on failure
  // too, before the throw.
  unlink(path);
  if (!written) throw std::runtime_error("the bytes to type could not be written");
}

void TmuxSession::resize(int columns, int rows) {
  tmux({"resize-window", "-x", std::to_string(columns), "-y", std::to_string(rows)});
  // screen() and row_text() take the width from here, so it has to follow the pane.
  columns_ = columns;
}

TerminalScreen TmuxSession::screen() {
  // -e adds the colour sequences that parse_capture reads, and -N keeps the blanks at the ends of
  // rows.
  return parse_capture(tmux({"capture-pane", "-p", "-e", "-N"}), columns_);
}

std::string TmuxSession::row_text(int row) {
  return screen_text(screen(), 1, row, columns_);
}

std::string TmuxSession::text() {
  return tmux({"capture-pane", "-p", "-N"});
}

bool TmuxSession::shown_or_scrolled_off(std::string_view wanted) {
  // -S - starts the capture at the beginning of the history, not at the top visible row.
  std::string rows = tmux({"capture-pane", "-p", "-N", "-S", "-"});
  std::erase(rows, '\n');
  return rows.find(wanted) != std::string::npos;
}

bool TmuxSession::wait_for_text(std::string_view wanted, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    std::string rows = text();
    // Without the line ends, a text that wraps from one row to the next is found as well.
    std::erase(rows, '\n');
    if (rows.find(wanted) != std::string::npos) return true;
    // Tested after the look, so that even a timeout of zero gets one.
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
}

bool TmuxSession::wait_until(const std::function<bool(const TerminalScreen&)>& done,
                             std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // One capture per round, so `done` judges all its cells from the same moment.
    if (done(screen())) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
}

std::string TmuxSession::pane_value(const std::string& format) {
  std::string value = tmux({"display-message", "-p", format});
  while (!value.empty() && value.back() == '\n') value.pop_back();
  return value;
}

std::vector<int> TmuxSession::command_children() {
  std::string pid = pane_value("#{pane_pid}");
  // The kernel lists here the children of the pane's first process. Where the file cannot be
  // opened, the result is empty.
  std::ifstream file("/proc/" + pid + "/task/" + pid + "/children");
  std::vector<int> children;
  for (int child; file >> child;) children.push_back(child);
  return children;
}

}  // namespace pwk::testing
