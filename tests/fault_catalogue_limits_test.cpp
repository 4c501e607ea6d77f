// The fault catalogue, under the limits a process may be given: few descriptors and little
// address space, at the default number of reading threads and at one thread. The search either
// lists exactly what it lists without the limit, or says on standard error why it could not and
// ends with status 2; it never lists less in silence, and it never aborts.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/program_testing.h"
#include "platform/console/headless_console.h"
#include "platform/dos/host/host_dos.h"
#include "tests/bounded_child.h"
#include "tests/fault_tree.h"

namespace pwk {
namespace {

// Folders within folders, four wide and three deep, with files at every level.
void build_branchy_tree(const Tree& tree) {
  for (int d = 0; d < 4; ++d) {
    const std::string top = "d" + std::to_string(d);
    for (int f = 0; f < 5; ++f) tree.file(top + "/f" + std::to_string(f) + ".txt");
    for (int f = 0; f < 5; ++f) tree.file(top + "/e/g" + std::to_string(f) + ".txt");
    for (int f = 0; f < 2; ++f) tree.file(top + "/e/h/i" + std::to_string(f) + ".txt");
    tree.file(top + "/e/h/hay.txt", "hay");
  }
  tree.file("z.txt");
}

ChildOptions limited(int resource, rlim_t limit) {
  ChildOptions options;
  options.before_start = [resource, limit] {
    const rlimit value{limit, limit};
    return setrlimit(resource, &value) == 0;
  };
  return options;
}

// The runs of one command at each limit, beside the run without one.
struct LimitRun {
  Lines args;
  std::string threads;  // "" for the default
};

std::vector<LimitRun> every_run() {
  std::vector<LimitRun> runs;
  for (const Lines& args : {kNames, kKeyword}) {
    for (const std::string threads : {"", "1"}) runs.push_back({args, threads});
  }
  return runs;
}

std::string label(const LimitRun& run) {
  return (run.args.size() == 1 ? "names" : "keyword") +
         (run.threads.empty() ? std::string(", default threads") : ", one thread");
}

Lines env_of(const LimitRun& run) {
  return run.threads.empty() ? Lines{} : Lines{"PWK_THREADS=" + run.threads};
}

// Every line of `out` is one of the lines of `full`.
bool lines_within(const std::string& out, const std::string& full) {
  for (std::size_t at = 0, end; at < out.size(); at = end + 1) {
    end = out.find('\n', at);
    if (full.find(out.substr(at, end - at + 1)) == std::string::npos) return false;
  }
  return true;
}

// Runs every command at each limit of open files from `fewest` to `most`.
void run_with_few_descriptors(rlim_t fewest, rlim_t most) {
  Tree tree;
  build_branchy_tree(tree);
  for (const LimitRun& run : every_run()) {
    SCOPED_TRACE(label(run));
    const ChildOutcome full = run_on_tree(tree, run.args, env_of(run));
    ASSERT_EQ(full.exit_code, 0) << describe(full);
    ASSERT_EQ(full.err, "");
    for (rlim_t limit = fewest; limit <= most; ++limit) {
      SCOPED_TRACE("descriptors " + std::to_string(limit));
      ChildOutcome outcome =
          run_on_tree(tree, run.args, env_of(run), limited(RLIMIT_NOFILE, limit));
      ASSERT_NE(outcome.exit_code, 123) << "no limit of " << limit;
      // So few that the host cannot even load the program's libraries.
      if (outcome.exit_code == 127 && limit < 5) continue;
      if (outcome.out == full.out && outcome.err.empty()) {
        EXPECT_EQ(outcome.exit_code, 0);
        continue;
      }
      // A limit this low is told of, with status 2, and nothing listed that is no hit.
      EXPECT_LT(limit, 10u) << "enough descriptors for the whole search\n" << describe(outcome);
      EXPECT_EQ(outcome.exit_code, 2) << describe(outcome);
      EXPECT_NE(outcome.err.find("Too many open files"), std::string::npos) << outcome.err;
      EXPECT_TRUE(lines_within(outcome.out, full.out)) << outcome.out;
    }
  }
}

// The sanitized build's check of virtual calls needs a descriptor of its own (a pipe) at any
// moment: it is given a couple to spare, and a limit that leaves none is not tried there.
#if defined(__SANITIZE_ADDRESS__)
constexpr rlim_t kFewestForTheWholeSearch = 12;
constexpr bool kChecksNeedDescriptors = true;
#else
constexpr rlim_t kFewestForTheWholeSearch = 10;
constexpr bool kChecksNeedDescriptors = false;
#endif
constexpr const char* kChecksRunOutFirst =
    "the sanitizer's check of virtual calls needs a descriptor of its own (a pipe), and with so "
    "few it fails before pwk does";

TEST(FaultCatalogue, FewDescriptorsNeverGiveFewerFilesInSilence) {
  run_with_few_descriptors(kFewestForTheWholeSearch, 24);
}

// Below ten, some folders may not be opened at all.
TEST(FaultCatalogue, TooFewDescriptorsAreToldOf) {
  if (kChecksNeedDescriptors) GTEST_SKIP() << kChecksRunOutFirst;
  run_with_few_descriptors(3, 9);
}

// On the screen a folder or file that cannot be opened for want of descriptors shows the
// critical-file dialog, as DOS does, and the walk goes on after ENTER: what is not listed is
// never passed over in silence. The limit is set just above the descriptors the test's process
// holds, a few at a time.
TEST(FaultCatalogue, FewDescriptorsOnTheScreenShowTheCriticalFileDialog) {
  if (kChecksNeedDescriptors) GTEST_SKIP() << kChecksRunOutFirst;
  Tree tree;
  for (const char* name : {"A/B/C/X.TXT", "D/E/F/Y.TXT", "G/H/I/Z.TXT"}) tree.file(name);
  bool dialog_seen = false;
  for (int spare = 1; spare <= 8; ++spare) {
    SCOPED_TRACE("spare descriptors " + std::to_string(spare));
    ChildOutcome outcome = run_bounded([&] {
      const auto held =
          static_cast<rlim_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                            std::filesystem::directory_iterator()));
      const rlimit few{held + static_cast<rlim_t>(spare), held + static_cast<rlim_t>(spare)};
      if (setrlimit(RLIMIT_NOFILE, &few) != 0) _exit(123);
      HeadlessConsole console;
      console.press(std::string(12, '\r'));  // ENTER for every dialog, then the end screen
      std::string drive = "PWK_DRIVE_T=" + tree.root();
      char* envp[] = {drive.data(), nullptr};
      char program[] = "pwk", mask[] = "T:*.*";
      char* argv[] = {program, mask, nullptr};
      std::unique_ptr<DosServices> dos = open_host_dos(2, argv, envp);
      run_program(console, *dos);
      int dialogs = 0;
      for (const ScreenImage& shown : console.screens_at_key_reads()) {
        std::string text;
        for (int row = 1; row <= 25; ++row) text += screen_row_text(shown, row);
        dialogs += text.find("is critically") != std::string::npos;
      }
      std::string last;
      for (int row = 1; row <= 25; ++row) last += screen_row_text(screen_image(), row) + "\n";
      std::printf("dialogs %d\n%s", dialogs, last.c_str());
    });
    ASSERT_NE(outcome.exit_code, 123);
    ASSERT_EQ(outcome.exit_code, 0) << describe(outcome);
    int listed = 0;
    for (const char* line : {"T:\\A\\B\\C\\X.TXT", "T:\\D\\E\\F\\Y.TXT", "T:\\G\\H\\I\\Z.TXT"}) {
      listed += outcome.out.find(line) != std::string::npos;
    }
    const bool dialogs = outcome.out.find("dialogs 0\n") == std::string::npos;
    dialog_seen |= dialogs;
    EXPECT_TRUE(listed == 3 || dialogs) << outcome.out;
  }
  if (!dialog_seen) GTEST_SKIP() << "every limit tried left room for every folder and file";
}

// Each reading thread takes address space of its own: the limits tried lie closely together, so
// that some of them leave room for a thread but hardly for what it needs.
TEST(FaultCatalogue, LittleAddressSpaceNeverAbortsTheSearch) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitized build reserves more address space than any limit tried leaves";
#endif
  Tree tree;
  build_branchy_tree(tree);
  // Files of several blocks keep the threads busy while the walk queues more.
  for (int f = 0; f < 100; ++f) {
    tree.file("big" + std::to_string(f % 4) + "/b" + std::to_string(f) + ".txt",
              std::string(100000, 'x') + "NEEDLE");
  }
  for (const LimitRun& run : every_run()) {
    SCOPED_TRACE(label(run));
    const ChildOutcome full = run_on_tree(tree, run.args, env_of(run));
    ASSERT_EQ(full.exit_code, 0) << describe(full);
    std::vector<rlim_t> limits;
    const bool closely = run.args == kKeyword && run.threads.empty();
    for (rlim_t kib = 16 * 1024; kib <= 72 * 1024; kib += closely ? 256 : 8 * 1024) {
      limits.push_back(kib);
    }
    for (rlim_t kib : limits) {
      SCOPED_TRACE("address space " + std::to_string(kib) + " KiB");
      ChildOutcome outcome =
          run_on_tree(tree, run.args, env_of(run), limited(RLIMIT_AS, kib << 10));
      ASSERT_EQ(outcome.signal, 0) << describe(outcome);
      EXPECT_EQ(outcome.exit_code, 0) << describe(outcome);
      EXPECT_EQ(outcome.out, full.out);
      EXPECT_EQ(outcome.err, "");
    }
  }
}

// The lowest limit of address space, in KiB, at which `run` gets past the loader, which must
// map the program and its libraries before the program's own first allocation: found by
// halving, since a limit that lets the loader map them all lets it at any limit above too.
rlim_t lowest_limit_past_the_loader(const std::function<ChildOutcome(rlim_t)>& run) {
  rlim_t low = 256, high = 256 * 1024;  // the loader fails at `low` and gets past at `high`
  while (high - low > 1) {
    const rlim_t middle = (low + high) / 2;
    (run(middle).exit_code == 127 ? low : high) = middle;
  }
  return high;
}

// Memory that cannot be had ends the run with one line on standard error from the first
// allocation of the program on, never with an abort: status 2, or 1 on a terminal. Every limit
// of address space is tried, a few KiB apart, from the lowest that gets past the loader to well
// above the lowest at which the run goes to its end: between them lie the limits that leave the
// C++ runtime no room for the pool it throws exceptions from when the heap has none. A run that
// goes to its end on a terminal takes a fifth of a second (the end screen's beeps): those limits
// lie further apart.
TEST(FaultCatalogue, MemoryThatRunsOutAtStartEndsTheRunWithALine) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitized build reserves more address space than any limit tried leaves";
#endif
  Tree tree;
  tree.file("A.TXT");
  const std::string out_of_memory = "pwk: cannot go on: Cannot allocate memory\n";
  struct Run {
    std::string label;
    Lines args;
    bool terminal;
    rlim_t step_kib;
  };
  for (const Run& run :
       {Run{"--version", {"--version"}, false, 2}, Run{"plain output", kNames, false, 2},
        Run{"on a terminal", kNames, true, 8}}) {
    SCOPED_TRACE(run.label);
    auto at = [&](rlim_t kib) {
      ChildOptions options = limited(RLIMIT_AS, kib << 10);
      options.terminal_output = run.terminal;
      return run_pwk(run.args, {"PWK_DRIVE_T=" + tree.root(), "TERM=xterm"}, options);
    };
    const rlim_t lowest = lowest_limit_past_the_loader(at);
    int out_of_memory_seen = 0;
    std::optional<rlim_t> first_whole_run;
    for (rlim_t kib = lowest; !first_whole_run || kib < *first_whole_run + 128;
         kib += run.step_kib) {
      SCOPED_TRACE("address space " + std::to_string(kib) + " KiB");
      ASSERT_LT(kib, lowest + 64 * 1024) << "no limit let the run go to its end";
      const ChildOutcome outcome = at(kib);
      ASSERT_EQ(outcome.signal, 0) << describe(outcome);
      ASSERT_NE(outcome.exit_code, 123) << "no limit of " << kib << " KiB";
      if (outcome.exit_code == 0) {
        if (!run.terminal) {
          EXPECT_EQ(outcome.out, run.args == kNames ? tree.hits({"A.TXT"}) : "pwk 2.3\n");
        }
        EXPECT_EQ(outcome.err, "");
        if (!first_whole_run) first_whole_run = kib;
        continue;
      }
      // A terminal that curses cannot set up for want of memory is refused as one that cannot be
      // used at all.
      if (run.terminal && outcome.err.starts_with("pwk: the terminal cannot be set up")) {
        EXPECT_EQ(outcome.exit_code, 1) << describe(outcome);
        continue;
      }
      EXPECT_EQ(outcome.err, out_of_memory) << describe(outcome);
      EXPECT_EQ(outcome.exit_code, run.terminal ? 1 : 2) << describe(outcome);
      ++out_of_memory_seen;
    }
    EXPECT_GT(out_of_memory_seen, 0) << "no limit tried ran out of memory";
  }
}

// A folder whose listing alone takes more memory than the limit leaves ends the run with a line
// that says so, and status 2.
TEST(FaultCatalogue, MemoryTheWalkCannotHaveEndsTheRunWithALine) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitized build reserves more address space than any limit tried leaves";
#endif
  Tree tree;
  for (int f = 0; f < 20000; ++f) {
    tree.file("many/" + std::to_string(100000 + f) + std::string(230, 'x'), "");
  }
  for (const Lines& args : {kNames, kKeyword}) {
    SCOPED_TRACE(args.size() == 1 ? "names" : "keyword");
    ChildOutcome outcome = run_on_tree(tree, args, {}, limited(RLIMIT_AS, 10 << 20));
    EXPECT_EQ(outcome.signal, 0);
    EXPECT_EQ(outcome.exit_code, 2) << describe(outcome);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "pwk: cannot go on: Cannot allocate memory\n");
  }
}

}  // namespace
}  // namespace pwk
