// The terminal cases of the fault catalogue, on the pwk binary in a tmux pane: signals while it
// walks, while it waits at the pause and on the end screen, the terminal closing under it, and
// terminals it cannot draw on. After each case the shell gets its terminal back as it was, no pwk
// process is left and the searched tree is untouched.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/tmux_session.h"
#include "tests/tree_snapshot.h"

namespace pwk::testing {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// True while `pid` is a live pwk (not ended, not a zombie, not some other program since).
bool pwk_running(int pid) {
  std::error_code error;
  fs::path exe = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
  return !error && fs::equivalent(exe, PWK_BINARY, error);
}

bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// A working folder for one case: the tree pwk searches as drive T:, and the files the pane's
// shell writes (the terminal's modes before and after, pwk's exit status).
class Workspace {
 public:
  Workspace() {
    char pattern[] = "/tmp/pwk-terminal-faults-XXXXXX";
    if (!mkdtemp(pattern)) return;
    dir_ = pattern;
    fs::create_directory(tree());
    // Twelve hits for a names-only search: the list pauses after ten.
    for (int i = 1; i <= 12; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "A%02d.TXT", i);
      std::ofstream(tree() / name) << "NEEDLE\n";
    }
    // A keyword search that lists A.BIG at once and then reads for minutes (holes, no disk), so
    // that it is still walking when the signal comes however long the test takes to send it:
    // files of 3 GiB were read to their end within a second or two, and a signal sent after that
    // met the end screen.
    std::ofstream(tree() / "A.BIG") << "a NEEDLE\n";
    for (const char* name : {"B.BIG", "C.BIG"}) {
      std::ofstream(tree() / name).close();
      fs::resize_file(tree() / name, std::uintmax_t{1} << 40);
    }
    before_ = snapshot_tree(tree());
  }
  ~Workspace() {
    std::error_code ignored;
    if (!dir_.empty()) fs::remove_all(dir_, ignored);
  }
  fs::path dir() const { return dir_; }
  fs::path tree() const { return dir_ / "tree"; }
  std::string tree_changes() const { return tree_differences(before_, snapshot_tree(tree())); }

  TmuxOptions options() const {
    TmuxOptions options;
    options.environment.push_back("PWK_DRIVE_T=" + tree().string());
    // In the sanitized builds the sanitizer would catch SIGSEGV after pwk's own handler has put
    // the terminal back, and end with its own code; here pwk's handling alone is under test.
    for (const char* sanitizer : {"ASAN_OPTIONS", "TSAN_OPTIONS"}) {
      const char* set = std::getenv(sanitizer);
      options.environment.push_back(std::string(sanitizer) + "=" + (set ? set : "") +
                                    ":handle_segv=0");
    }
    return options;
  }

  // The pane's shell: notes the terminal's modes, runs pwk (after `prefix`), reports its status
  // and the modes again, then takes commands.
  std::string pane_command(const std::string& prefix, const std::string& arguments) const {
    return "cd '" + dir_.string() + "' && ulimit -c 0; stty -g > modes-before; " + prefix + "'" +
           PWK_BINARY + "' " + arguments +
           "; echo \"[status $?]\"; stty -g > modes-after; PS1='$ ' exec sh -i";
  }

 private:
  fs::path dir_;
  TreeSnapshot before_;
};

// After pwk has ended in the pane: the shell saw `status`, the terminal is in the modes it had
// before, shows the cursor on the normal screen, echoes and runs a typed command and shows its
// output in the terminal's own colours; nothing is left running and the tree is as it was.
void expect_terminal_usable(TmuxSession& session, const Workspace& workspace, int status,
                            int pwk_pid) {
  const std::string status_text = "[status " + std::to_string(status) + "]";
  ASSERT_TRUE(session.wait_for_text("[status ")) << session.text();
  EXPECT_TRUE(session.wait_for_text(status_text, 0ms)) << session.text();
  session.send_keys({"-l", "echo usable-$((6*7))"});
  session.send_keys({"Enter"});
  ASSERT_TRUE(session.wait_for_text("usable-42")) << session.text();
  EXPECT_TRUE(session.wait_for_text("echo usable-$((6*7))", 0ms)) << session.text();
  EXPECT_EQ(read_file(workspace.dir() / "modes-after"),
            read_file(workspace.dir() / "modes-before"));
  EXPECT_NE(read_file(workspace.dir() / "modes-before"), "");
  EXPECT_EQ(session.pane_value("#{alternate_on}"), "0");
  EXPECT_EQ(session.pane_value("#{cursor_flag}"), "1");
  bool output_seen = false;
  for (const auto& row : session.screen()) {
    std::string text;
    for (const TerminalCell& cell : row) text += cell.glyph;
    if (text.rfind("usable-42", 0) != 0) continue;
    output_seen = true;
    EXPECT_EQ(row[0].fg, -1);
    EXPECT_EQ(row[0].bg, -1);
    EXPECT_FALSE(row[0].bold || row[0].blink || row[0].reverse);
  }
  EXPECT_TRUE(output_seen) << session.text();
  if (pwk_pid > 0 && pwk_running(pwk_pid)) {
    ADD_FAILURE() << "pwk is still running";
    kill(pwk_pid, SIGKILL);
  }
  EXPECT_TRUE(session.command_children().empty());
  EXPECT_EQ(workspace.tree_changes(), "");
}

// The pwk the pane's shell started.
int pwk_child(TmuxSession& session) {
  std::vector<int> children = session.command_children();
  return children.size() == 1 && pwk_running(children[0]) ? children[0] : -1;
}

// Where pwk is when the terminal fails it: each step types its key (if any) and waits for its
// text.
struct Step {
  std::string key, text;
};
struct Moment {
  std::string name;
  std::string arguments;
  std::vector<Step> steps;
  bool walk_ended;  // the end screen was reached
};

void PrintTo(const Moment& moment, std::ostream* out) {
  *out << moment.name;
}

const Moment kWalking{"Walking", "'T:*.BIG' /NEEDLE", {{"", "T:\\A.BIG"}}, false};
const Moment kPaused{
    "Paused", "'T:*.TXT'", {{"", "Hit the space bar to continue or CTRL-C to exit."}}, false};
const Moment kEndScreen{"EndScreen",
                        "'T:*.TXT'",
                        {{"", "Hit the space bar"}, {"Space", "Press any key to Exit."}},
                        true};

void reach(TmuxSession& session, const Moment& moment) {
  for (const Step& step : moment.steps) {
    if (!step.key.empty()) session.send_keys({step.key});
    ASSERT_TRUE(session.wait_for_text(step.text)) << session.text();
  }
}

struct Signal {
  std::string name;
  int number;
  int status;  // as the shell reports it
};

void PrintTo(const Signal& signal, std::ostream* out) {
  *out << signal.name;
}

const Signal kSignals[] = {
    {"SIGTERM", SIGTERM, 128 + SIGTERM},
    {"SIGHUP", SIGHUP, 0},
    {"SIGQUIT", SIGQUIT, 128 + SIGQUIT},
    {"SIGSEGV", SIGSEGV, 128 + SIGSEGV},
};

class TerminalFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    ASSERT_NE(workspace_.dir(), "");
  }
  Workspace workspace_;
};

class SignalToPwk : public TerminalFaults,
                    public ::testing::WithParamInterface<std::tuple<Moment, Signal>> {};

TEST_P(SignalToPwk, PutsTheTerminalBackAndEndsAsTheSignalSays) {
  const auto& [moment, signal] = GetParam();
  TmuxSession session(workspace_.pane_command("", moment.arguments), workspace_.options());
  ASSERT_NO_FATAL_FAILURE(reach(session, moment));
  int pid = pwk_child(session);
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, signal.number), 0);
  ASSERT_TRUE(session.wait_for_text("[status ")) << session.text();
  // The last picture stays; before the end screen it shows that the walk was cut short. The
  // shell's lines start where the terminal's cursor was when the signal came, which may be the
  // bottom row in the middle of a redraw, and then scroll the picture up.
  EXPECT_TRUE(session.shown_or_scrolled_off(" The Pathwhisker - 086 Version 2.3 "))
      << session.text();
  EXPECT_EQ(session.shown_or_scrolled_off("Press any key to Exit."), moment.walk_ended)
      << session.text();
  expect_terminal_usable(session, workspace_, signal.status, pid);
}

INSTANTIATE_TEST_SUITE_P(Moments, SignalToPwk,
                         ::testing::Combine(::testing::Values(kWalking, kPaused, kEndScreen),
                                            ::testing::ValuesIn(kSignals)),
                         [](const auto& info) {
                           return std::get<0>(info.param).name + "_" + std::get<1>(info.param).name;
                         });

// The terminal closes under pwk on its end screen. Either pwk leads the terminal's session and
// gets the hang-up signal, or a shell that ignores hang-ups leads it and pwk only finds its input
// ended. Both times pwk ends with exit code 0, as if a key had been pressed.
struct Closing {
  std::string name;
  std::string prefix;  // before pwk in the pane's command
  std::string suffix;  // after it
  bool status_written;
};

void PrintTo(const Closing& closing, std::ostream* out) {
  *out << closing.name;
}

class TerminalCloses : public TerminalFaults, public ::testing::WithParamInterface<Closing> {};

TEST_P(TerminalCloses, PwkEndsWithExitCodeZero) {
  const Closing& closing = GetParam();
  std::string command = "cd '" + workspace_.dir().string() + "' && ulimit -c 0; " + closing.prefix +
                        "'" + PWK_BINARY + "' " + kEndScreen.arguments + closing.suffix;
  auto session = std::make_unique<TmuxSession>(command, workspace_.options());
  ASSERT_NO_FATAL_FAILURE(reach(*session, kEndScreen));
  int pid = closing.status_written ? pwk_child(*session)
                                   : std::atoi(session->pane_value("#{pane_pid}").c_str());
  ASSERT_TRUE(pwk_running(pid));
  session.reset();  // the server goes, and with it the pane's terminal
  if (!wait_for([&] { return !pwk_running(pid); }, 5s)) {
    ADD_FAILURE() << "pwk is still running";
    kill(pid, SIGKILL);
  }
  if (closing.status_written) {
    fs::path status = workspace_.dir() / "status";
    EXPECT_TRUE(wait_for([&] { return read_file(status).find('\n') != std::string::npos; }, 5s));
    EXPECT_EQ(read_file(status), "0\n");
  }
  EXPECT_EQ(workspace_.tree_changes(), "");
}

INSTANTIATE_TEST_SUITE_P(Sessions, TerminalCloses,
                         ::testing::Values(Closing{"PwkLeadsTheSession", "exec ", "", false},
                                           Closing{"ShellIgnoresHangUps", "trap '' HUP; ",
                                                   "; echo $? > status", true}),
                         [](const auto& info) { return info.param.name; });

// Terminals pwk cannot draw on: it says so on one line, before it changes anything.
struct Refusal {
  std::string name;
  std::string prefix;
  int columns, rows;
  std::string message;
};

void PrintTo(const Refusal& refusal, std::ostream* out) {
  *out << refusal.name;
}

class TerminalRefused : public TerminalFaults, public ::testing::WithParamInterface<Refusal> {};

TEST_P(TerminalRefused, OneLineThenTheShell) {
  const Refusal& refusal = GetParam();
  TmuxOptions options = workspace_.options();
  options.columns = refusal.columns;
  options.rows = refusal.rows;
  TmuxSession session(workspace_.pane_command(refusal.prefix, kPaused.arguments), options);
  ASSERT_TRUE(session.wait_for_text("[status ")) << session.text();
  // The message, wrapped where the terminal is narrower, and the shell's next line under it.
  int rows = (static_cast<int>(refusal.message.size()) + refusal.columns - 1) / refusal.columns;
  std::string shown;
  for (int row = 1; row <= rows; ++row) shown += session.row_text(row);
  EXPECT_EQ(shown, refusal.message + std::string(shown.size() - refusal.message.size(), ' '));
  EXPECT_EQ(session.row_text(rows + 1).rfind("[status 1]", 0), 0u) << session.text();
  expect_terminal_usable(session, workspace_, 1, -1);
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, TerminalRefused,
    ::testing::Values(
        Refusal{"TermDumb", "TERM=dumb ", 80, 25,
                "pwk: the terminal cannot place the cursor (TERM \"dumb\")"},
        Refusal{"TermUnknown", "TERM=no-such-terminal ", 80, 25,
                "pwk: no terminfo entry is installed for TERM \"no-such-terminal\": use a type "
                "that has one, as in TERM=xterm-256color"},
        Refusal{"TermUnset", "env -u TERM ", 80, 25,
                "pwk: TERM is not set: set it to the terminal's type, as in TERM=xterm-256color"},
        Refusal{"NarrowBy1", "", 79, 24,
                "pwk: the terminal must be at least 80x24 (this one is 79x24)"},
        Refusal{"ShortBy1", "", 80, 23,
                "pwk: the terminal must be at least 80x24 (this one is 80x23)"},
        Refusal{"Small", "", 40, 10,
                "pwk: the terminal must be at least 80x24 (this one is 40x10)"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace pwk::testing
