// Plain output, when standard output is not a terminal: the real program run with its output
// in a pipe, on fixture trees and on a real tree of this machine.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/program_testing.h"
#include "platform/console/console.h"
#include "platform/console/headless_console.h"
#include "platform/dos/host/host_dos.h"
#include "tests/bounded_child.h"

namespace pwk {
namespace {

namespace fs = std::filesystem;

struct ShellRun {
  int status = -1;
  std::string out, err;
};

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs `shell_command` under sh with stdout and stderr in files (so neither is a terminal).
ShellRun run_shell(const std::string& shell_command) {
  char pattern[] = "/tmp/pwk-plain-out-XXXXXX";
  const fs::path dir = mkdtemp(pattern);
  const std::string command = "timeout 120 sh -c '" + shell_command + "' >'" +
                              (dir / "out").string() + "' 2>'" + (dir / "err").string() +
                              "' </dev/null";
  ShellRun run;
  int raw = std::system(command.c_str());
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.out = slurp(dir / "out");
  run.err = slurp(dir / "err");
  fs::remove_all(dir);
  return run;
}

// pwk with drive K: mapped to `tree`; `arguments` are quoted for sh with double quotes.
std::string pwk(const fs::path& tree, const std::string& arguments) {
  return "PWK_DRIVE_K=" + tree.string() + " " + PWK_BINARY + " " + arguments;
}

using Lines = std::vector<std::string>;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class PlainOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/pwk-plain-XXXXXX";
    tree_ = mkdtemp(pattern);
    write("A.TXT", "nothing");
    write("Letter.doc", "a CASH box");
    write("sub/deep/NOTE.TXT", "cash");
    write("sub/.hidden.txt", "Cash");
    write("sub/b.txt", "cas");
    write("z/LAST.TXT", "none");
  }
  void TearDown() override { fs::remove_all(tree_); }
  void write(const std::string& name, const std::string& contents) {
    fs::create_directories((tree_ / name).parent_path());
    std::ofstream(tree_ / name) << contents;
  }
  fs::path tree_;
};

TEST_F(PlainOutput, HitsAreHostPathsInTheOrderOfTheScreen) {
  ShellRun names = run_shell(pwk(tree_, "\"K:*.*\""));
  ShellRun keyword = run_shell(pwk(tree_, "\"K:*.*\" /cash"));
  const std::string t = tree_.string();
  EXPECT_EQ(names.status, 0);
  EXPECT_THAT(
      lines_of(names.out),
      ::testing::ElementsAre(t + "/A.TXT", t + "/Letter.doc", t + "/sub/.hidden.txt",
                             t + "/sub/b.txt", t + "/sub/deep/NOTE.TXT", t + "/z/LAST.TXT"));
  EXPECT_EQ(keyword.status, 0);
  EXPECT_THAT(
      lines_of(keyword.out),
      ::testing::ElementsAre(t + "/Letter.doc", t + "/sub/.hidden.txt", t + "/sub/deep/NOTE.TXT"));
  EXPECT_EQ(names.err + keyword.err, "");

  // The same search on the screen lists the same files in the same order.
  const std::string drive = "PWK_DRIVE_K=" + t;
  std::vector<std::string> environment = {drive};
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = "pwk", pattern = "K:*.*", word = "/cash";
  char* argv[] = {program.data(), pattern.data(), word.data(), nullptr};
  std::unique_ptr<DosServices> dos = open_host_dos(3, argv, envp.data());
  HeadlessConsole console;
  console.press(' ');
  run_program(console, *dos);
  const ScreenImage& at_end = console.screens_at_key_reads().at(0);
  std::vector<std::string> on_screen;
  for (int row = 10; row <= 20; ++row) {
    std::string line = screen_text_at(at_end, 8, row, 66);
    line.erase(line.find_last_not_of(' ') + 1);
    if (line.empty()) continue;
    std::replace(line.begin(), line.end(), '\\', '/');
    on_screen.push_back(t + line.substr(2));
  }
  EXPECT_EQ(on_screen, lines_of(keyword.out));
}

TEST_F(PlainOutput, RefusalsAndOutcomesHaveTheirStatusAndMessage) {
  struct Case {
    std::string arguments;
    int status;
    std::string err_start;
  };
  const Case cases[] = {
      {"", 2, "        You forgot the command line parameters!\n"},
      {"\"*.TXT\" CASH", 2, "pwk: Again?  How many times are you going to read this screen"},
      {"/A", 2, "pwk: The search string must be at least two (2) characters in length."},
      {"D:", 2, "pwk: You, yes you (the one hacking at the keyboard)."},
      {"Q:X", 2, "pwk: I find accessing drive Q: to be an insurmountable task."},
      {"\"K:*.TXT\" //", 2, "pwk: The search string prompt needs a terminal"},
      {"K:NOSUCH.ZZZ", 1, ""},
      {"K:*.TXT /NOWHERE", 1, ""},
      {"K:*.TXT", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    ShellRun run = run_shell(pwk(tree_, c.arguments));
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err.substr(0, c.err_start.size()), c.err_start);
    if (c.status != 0) {
      EXPECT_EQ(run.out, "");
    }
  }
  ShellRun not_ready =
      run_shell("PWK_DRIVE_Q=/nonexistent/pwk " + std::string(PWK_BINARY) + " Q:X");
  EXPECT_EQ(not_ready.status, 2);
  EXPECT_EQ(not_ready.err,
            "pwk: Media not ready. The drive specified was not ready to be read. Please check the "
            "drive and rerun PWK. The folder /nonexistent/pwk that drive Q: stands for is "
            "missing.\n");
}

// A keyword alone searches the start drive without checking it, and so is not refused; the
// reason that the drive lists nothing is said all the same, as the check would say it.
TEST(PlainOutputOfAKeywordAlone, AStartDriveThatCannotBeReadIsToldOf) {
  for (const char* mapping : {"PWK_DRIVE_C=/nonexistent/pwk", "PWK_DRIVE_C="}) {
    SCOPED_TRACE(mapping);
    const ChildOutcome checked = run_pwk({"*.TXT", "/CASH"}, {mapping});
    ASSERT_EQ(checked.exit_code, 2) << describe(checked);
    const ChildOutcome alone = run_pwk({"/CASH"}, {mapping});
    EXPECT_EQ(alone.exit_code, 1);
    EXPECT_EQ(alone.out, "");
    EXPECT_EQ(alone.err, checked.err);
  }
  EXPECT_EQ(run_pwk({"/CASH"}, {"PWK_DRIVE_C=/nonexistent/pwk"}).err.find("Media not ready."), 5u);
}

TEST_F(PlainOutput, ARefusedDriveSaysWhatIsWrongOnThisHost) {
  const std::string t = tree_.string();
  // Root opens any folder, so the runs are an unprivileged user's, who may enter the tree but
  // not the locked folder.
  fs::permissions(tree_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
  fs::create_directory(tree_ / "locked");
  fs::permissions(tree_ / "locked", fs::perms::none);
  const std::string unreachable =
      "pwk: I find accessing drive Q: to be an insurmountable task.  Please check your typing and "
      "system configuration. ";
  const std::string not_ready =
      "pwk: Media not ready. The drive specified was not ready to be read. Please check the drive "
      "and rerun PWK. The folder ";
  struct Case {
    Lines env;
    std::string err;
  };
  for (const Case& c : std::vector<Case>{
           {{},
            unreachable + "Set PWK_DRIVE_Q to the folder that drive Q: stands for, and "
                          "PWK_DRIVE_C=/ to keep C: as /."},
           {{"PWK_DRIVE_K=" + t},
            unreachable + "Set PWK_DRIVE_Q to the folder that drive Q: stands for."},
           {{"PWK_DRIVE_Q="},
            unreachable + "PWK_DRIVE_Q is empty: set it to the folder that drive Q: stands for."},
           {{"PWK_DRIVE_Q=" + t + "/gone"},
            not_ready + t + "/gone that drive Q: stands for is missing."},
           {{"PWK_DRIVE_Q=/dev/null"},
            not_ready + "/dev/null that drive Q: stands for cannot be opened: Not a directory."},
           {{"PWK_DRIVE_Q=" + t + "/locked"},
            not_ready + t +
                "/locked that drive Q: stands for cannot be opened: Permission denied."},
       }) {
    SCOPED_TRACE(c.err);
    ChildOptions options;
    options.unprivileged = true;
    ChildOutcome run = run_pwk({"Q:X"}, c.env, options);
    EXPECT_EQ(run.exit_code, 2) << describe(run);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err + "\n");
  }
  fs::permissions(tree_ / "locked", fs::perms::owner_all);
}

// The host's options and what each command line makes of them: an answer, a refusal, or a
// search whose pattern begins with "-".
TEST_F(PlainOutput, OptionsAnswerRefuseOrLeaveAPattern) {
  const Lines env{"PWK_DRIVE_K=" + tree_.string()};
  const std::string usage = run_pwk({}, env).err;
  ASSERT_EQ(usage.rfind("        You forgot the command line parameters!\n", 0), 0u) << usage;
  write("x--help.txt", "cash");
  write("x--hidden.txt", "cash");
  write("x--drives.txt", "cash");
  write("x-h.txt", "cash");
  const std::string t = tree_.string();
  const std::string unknown = " (a file pattern beginning with - is written \\-NAME)\n";
  struct Case {
    Lines args;
    int status;
    std::string out, err;  // out "usage": the usage text and the host's section after it
  };
  for (const Case& c : std::vector<Case>{
           {{"--help"}, 0, "usage", ""},
           {{"-h"}, 0, "usage", ""},
           {{"--version"}, 0, "pwk 2.3\n", ""},
           {{"-V"}, 0, "pwk 2.3\n", ""},
           {{"--drives"}, 0, "K: " + t + "\n   folder: ", ""},
           {{"--", "--drives"}, 0, t + "/x--drives.txt\n", ""},
           {{"--drives", "/cash"}, 0, t + "/x--drives.txt\n", ""},
           // A leading "--" and a name that is no option of pwk is refused, not searched for.
           {{"--hidden"}, 2, "", "pwk: unknown option --hidden" + unknown},
           {{"--hidden", "/cash"}, 2, "", "pwk: unknown option --hidden" + unknown},
           {{"-0", "--print0", "---"}, 2, "", "pwk: unknown option ---" + unknown},
           {{"--HELP"}, 2, "", "pwk: unknown option --HELP" + unknown},
           // After "--", not alone, or written with a backslash, they are file patterns; so is
           // any single-dash parameter, as on DOS.
           {{"--", "--hidden"}, 0, t + "/x--hidden.txt\n", ""},
           {{"--", "--help"}, 0, t + "/x--help.txt\n", ""},
           {{"\\--help"}, 0, t + "/x--help.txt\n", ""},
           {{"--help", "/cash"}, 0, t + "/x--help.txt\n", ""},
           {{"-0", "--help"}, 0, t + "/x--help.txt" + '\0', ""},
           {{"-h", "/cash"},
            0,
            t + "/x--help.txt\n" + t + "/x--hidden.txt\n" + t + "/x-h.txt\n",
            ""},
           {{"-x"}, 1, "", ""},
           // An option after the pattern is the keyword parameter, refused for its slash.
           {{"K:*.TXT", "--hidden"}, 2, "", "missing slash"},
       }) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    ChildOutcome run = run_pwk(c.args, env);
    EXPECT_EQ(run.exit_code, c.status) << describe(run);
    if (c.out == "usage") {
      // The usage screen's text, then how the program is used on this machine.
      EXPECT_EQ(run.out.substr(0, usage.size()), usage);
      for (const char* told :
           {"-0, --print0", "-s, --no-messages", "--images", "-h, --help", "-V, --version",
            "--drives", "--  ",
            "PWK_DRIVE_D=/mnt/data", "C: is / ", "walks the whole machine", "PWK  ", "PWK_THREADS",
            "NO_COLOR", "man pwk"})
        EXPECT_NE(run.out.find(told, usage.size()), std::string::npos) << told;
    } else if (c.args == Lines{"--drives"}) {
      EXPECT_EQ(run.out.substr(0, c.out.size()), c.out);
    } else {
      EXPECT_EQ(run.out, c.out);
    }
    if (c.err == "missing slash") {
      EXPECT_EQ(run.err.rfind("pwk: Again?", 0), 0u) << run.err;
    } else {
      EXPECT_EQ(run.err, c.err);
    }
  }
}

TEST(PlainOutputOfHelp, AnAnswerThatCannotBeWrittenIsAnError) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full to refuse the text";
  ShellRun full = run_shell(std::string(PWK_BINARY) + " --help >/dev/full");
  EXPECT_EQ(full.status, 2);
  EXPECT_EQ(full.err, "pwk: cannot write to standard output: No space left on device\n");
}

TEST_F(PlainOutput, MinusZeroEndsEveryPathWithANul) {
  write("new\nline.TXT", "cash");
  write("a-0.txt", "cash");
  const Lines env{"PWK_DRIVE_K=" + tree_.string()};
  const std::string t = tree_.string();
  std::string nul_ended;
  for (const char* name : {"/A.TXT", "/a-0.txt", "/new\nline.TXT", "/sub/.hidden.txt", "/sub/b.txt",
                           "/sub/deep/NOTE.TXT", "/z/LAST.TXT"})
    nul_ended += t + name + '\0';
  for (const Lines& args :
       std::vector<Lines>{{"-0", "K:*.TXT"}, {"--print0", "K:*.TXT"}, {"-0", "--", "K:*.TXT"}}) {
    SCOPED_TRACE(args[0]);
    ChildOutcome run = run_pwk(args, env);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out, nul_ended);
    EXPECT_EQ(run.err, "");
  }
  // After "--" a "-0" is the file pattern; after the pattern it is the keyword parameter.
  ChildOutcome pattern = run_pwk({"--", "-0"}, env);
  EXPECT_EQ(pattern.out, t + "/a-0.txt\n");
  ChildOutcome late = run_pwk({"K:*.TXT", "-0"}, env);
  EXPECT_EQ(late.exit_code, 2);
  EXPECT_EQ(late.err.rfind("pwk: Again?", 0), 0u) << late.err;
  ChildOutcome alone = run_pwk({"-0"}, env);
  EXPECT_EQ(alone.exit_code, 2);
  EXPECT_EQ(alone.err, run_pwk({}, env).err);
}

TEST_F(PlainOutput, ForwardSlashesSeparateTheFoldersOfThePattern) {
  const Lines env{"PWK_DRIVE_K=" + tree_.string()};
  const std::string t = tree_.string();
  ChildOutcome slashes = run_pwk({"K:/sub/*.TXT"}, env);
  EXPECT_EQ(slashes.out,
            t + "/sub/.hidden.txt\n" + t + "/sub/b.txt\n" + t + "/sub/deep/NOTE.TXT\n");
  EXPECT_EQ(slashes.out, run_pwk({"K:\\sub\\*.TXT"}, env).out);
  // Given with a keyword, the pattern may begin with one.
  EXPECT_EQ(run_pwk({"/sub/deep/*.*", "/cash"}, env).out, t + "/sub/deep/NOTE.TXT\n");
}

TEST_F(PlainOutput, AClosedPipeEndsTheRunQuietly) {
  for (int i = 0; i < 3000; ++i) write("many/F" + std::to_string(i) + ".TXT", "x");
  // The status is pwk's own, not that of head at the end of the pipe.
  ShellRun run = run_shell("{ " + pwk(tree_, "\"K:*.*\"") + "; echo \"pwk $?\" >&2; } | head -1");
  EXPECT_EQ(lines_of(run.out).size(), 1u);
  EXPECT_EQ(run.err, "pwk 0\n");
}

// On a real tree of this machine the keyword search lists what a byte search finds among the
// files it opens, and the names search every file that is not a directory.
TEST(PlainOutputOnARealTree, AgreesWithGrepAndFind) {
  const fs::path tree = "/usr/include";
  if (!fs::is_directory(tree)) GTEST_SKIP() << "no " << tree;
  const std::string keyword = "mutex";
  ShellRun found = run_shell(pwk(tree, "K: /" + keyword));
  // The files the keyword search opens: regular files with some write bit (whoever runs this),
  // that can be read.
  ShellRun expected =
      run_shell("cd " + tree.string() + " && LC_ALL=C find . -type f -perm /222 -exec grep -liF " +
                keyword + " {} + 2>/dev/null | sed \"s#^\\./#" + tree.string() + "/#\"");
  std::vector<std::string> ours = lines_of(found.out), theirs = lines_of(expected.out);
  std::sort(ours.begin(), ours.end());
  std::sort(theirs.begin(), theirs.end());
  EXPECT_FALSE(ours.empty());
  EXPECT_EQ(ours, theirs);

  ShellRun names = run_shell(pwk(tree, "\"K:*.*\""));
  ShellRun all = run_shell("find " + tree.string() + " -mindepth 1 ! -type d ! -name \"*\\\\*\"");
  ours = lines_of(names.out);
  theirs = lines_of(all.out);
  std::sort(ours.begin(), ours.end());
  std::sort(theirs.begin(), theirs.end());
  EXPECT_EQ(ours, theirs);
}

}  // namespace
}  // namespace pwk

namespace pwk {
namespace {

// The keyword search opens a file only for its scan, after every other test has passed: not a
// read-only file, not one shorter than the keyword, not one whose extension PWK excludes, not
// one the mask rejects. Watched with inotify, which reports every open in the folder.
TEST_F(PlainOutput, OnlyFilesThatPassEveryOtherTestAreOpened) {
  const fs::path dir = tree_ / "watched";
  fs::create_directories(dir);
  std::ofstream(dir / "EXCLUDED.TXT") << "cash";
  std::ofstream(dir / "SHORT.DAT") << "cas";
  std::ofstream(dir / "LOCKED.DAT") << "cash";
  fs::permissions(dir / "LOCKED.DAT", fs::perms::owner_read | fs::perms::group_read);
  std::ofstream(dir / "OTHER.BIN") << "cash";
  std::ofstream(dir / "SCANNED.DAT") << "cash";
  const int watch = inotify_init1(IN_NONBLOCK);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, dir.c_str(), IN_OPEN), 0);
  ShellRun run = run_shell("PWK=TXT " + pwk(tree_, "\"K:\\\\WATCHED\\\\*.DAT\" /cash"));
  EXPECT_EQ(run.out, (dir / "SCANNED.DAT").string() + "\n");
  std::vector<std::string> opened;
  alignas(inotify_event) char events[4096];
  for (ssize_t n; (n = read(watch, events, sizeof events)) > 0;) {
    for (ssize_t at = 0; at < n;) {
      auto* event = reinterpret_cast<inotify_event*>(events + at);
      if (event->len > 0) opened.emplace_back(event->name);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  close(watch);
  EXPECT_EQ(opened, std::vector<std::string>{"SCANNED.DAT"});
}

}  // namespace
}  // namespace pwk
