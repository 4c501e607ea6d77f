// The fault catalogue, on the walk: entries swapped for links between their listing and their
// use, a folder moved out of the drive while it is walked, an entry that changes between its
// status and its open, a tree churned while pwk runs, a tree far deeper than the descriptors
// allowed, mappings set but empty or misnamed, and output that cannot be written. Nothing outside
// the drive is ever listed or read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/program_testing.h"
#include "platform/console/headless_console.h"
#include "platform/dos/host/host_dos.h"
#include "tests/bounded_child.h"
#include "tests/fault_tree.h"

namespace pwk {
namespace {

namespace fs = std::filesystem;

// A keyboard on which the first key read, the pause before the 11th hit, does something to the
// tree first.
class ChangeAtThePause : public HeadlessConsole {
 public:
  explicit ChangeAtThePause(std::function<void()> change) : change_(std::move(change)) {}
  std::optional<uint8_t> next_code() override {
    if (change_) std::exchange(change_, nullptr)();
    return HeadlessConsole::next_code();
  }

 private:
  std::function<void()> change_;
};

// Every text the results window showed while the program ran, as the screen stood at each key.
std::string all_rows(const HeadlessConsole& console) {
  std::string text;
  for (const ScreenImage& shown : console.screens_at_key_reads()) {
    for (int row = 10; row <= 20; ++row) text += screen_text_at(shown, 8, row, 66) + "\n";
  }
  return text;
}

// At the pause a folder, a file and two more files of the drive are swapped for links to a
// folder, a file and a FIFO outside it, and for a FIFO: after the key the walk lists and reads
// nothing outside the drive, and opens no FIFO. With reading threads the files of the window
// were read before the pause, inside the drive: only what is never allowed is checked then.
TEST(FaultCatalogue, EntriesSwappedForLinksAtThePauseAreNeverFollowed) {
  struct Case {
    bool with_keyword;
    std::string threads;
  };
  for (const Case& c : {Case{false, "1"}, Case{true, "1"}, Case{true, "16"}}) {
    const bool with_keyword = c.with_keyword, one_thread = c.threads == "1";
    SCOPED_TRACE((with_keyword ? "keyword, threads " : "names, threads ") + c.threads);
    Tree tree;
    Tree outside;
    outside.file("OUTSIDE/OUTSIDE.TXT");
    outside.fifo("OUTSIDE/FIFO");
    for (int i = 0; i < 10; ++i) tree.file("A0" + std::to_string(i) + ".TXT");
    tree.file("B_PAUSE.TXT");  // the 11th hit, before which the walk pauses
    tree.file("M_DIR/INSIDE.TXT");
    tree.file("N_FILE.TXT");
    tree.file("O_FIFO.TXT");
    tree.file("P_FIFO.TXT");
    tree.file("Z_LAST.TXT");
    ChildOutcome outcome = run_bounded([&] {
      ChangeAtThePause console([&] {
        fs::remove_all(tree.path("M_DIR"));
        fs::create_directory_symlink(outside.path("OUTSIDE"), tree.path("M_DIR"));
        fs::remove(tree.path("N_FILE.TXT"));
        fs::create_symlink(outside.path("OUTSIDE/OUTSIDE.TXT"), tree.path("N_FILE.TXT"));
        fs::remove(tree.path("O_FIFO.TXT"));
        fs::create_symlink(outside.path("OUTSIDE/FIFO"), tree.path("O_FIFO.TXT"));
        fs::remove(tree.path("P_FIFO.TXT"));
        tree.fifo("P_FIFO.TXT");
      });
      console.press("  ");  // the pause, then the end screen
      std::string drive = "PWK_DRIVE_T=" + tree.root(), threads = "PWK_THREADS=" + c.threads;
      char* envp[] = {drive.data(), threads.data(), nullptr};
      char program[] = "pwk", mask[] = "T:*.*", keyword[] = "/NEEDLE";
      char* argv[] = {program, mask, keyword, nullptr};
      std::unique_ptr<DosServices> dos = open_host_dos(with_keyword ? 3 : 2, argv, envp);
      run_program(console, *dos);
      std::printf("%s", all_rows(console).c_str());
    });
    ASSERT_FALSE(outcome.timed_out) << "a FIFO was opened";
    EXPECT_EQ(outcome.exit_code, 0) << describe(outcome);
    EXPECT_EQ(outcome.out.find("OUTSIDE"), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.out.find("T:\\Z_LAST.TXT"), std::string::npos) << "the walk went on";
    // By name the swapped entries are entries of the drive; their contents are not.
    for (const char* name : {"T:\\N_FILE.TXT", "T:\\O_FIFO.TXT", "T:\\P_FIFO.TXT"}) {
      if (one_thread) {
        EXPECT_EQ(outcome.out.find(name) != std::string::npos, !with_keyword) << name;
      }
    }
  }
}

// At the pause a folder being walked is moved out of the drive, and a file is made in a folder
// of it not listed yet: after the key nothing more of the moved folder is listed or read, also
// where a new folder of the same name, with a folder and a file of the names it held, has taken
// its place; and the walk goes on with the rest of the drive. The user takes a while at the
// pause, as a person does. With reading threads the walk has listed the whole small tree before
// the pause: only the files made after the move are checked then.
TEST(FaultCatalogue, AFolderMovedOutOfTheDriveIsLeft) {
  struct Case {
    bool with_keyword;
    std::string threads;
    bool replaced;
  };
  for (const Case& c : {Case{false, "1", false}, Case{true, "1", false}, Case{true, "16", false},
                        Case{false, "1", true}, Case{true, "1", true}, Case{true, "16", true}}) {
    SCOPED_TRACE((c.with_keyword ? "keyword, threads " : "names, threads ") + c.threads +
                 (c.replaced ? ", another folder in its place" : ""));
    Tree tree;
    Tree outside;
    for (int i = 0; i < 10; ++i) tree.file("A0" + std::to_string(i) + ".TXT");
    tree.file("M/B_PAUSE.TXT");  // the 11th hit, before which the walk pauses
    tree.file("M/C_SUB/OLD.TXT");
    tree.file("M/D_LATER.TXT");
    tree.file("Z_LAST.TXT");
    ChildOutcome outcome = run_bounded([&] {
      ChangeAtThePause console([&] {
        fs::rename(tree.path("M"), outside.path("M"));
        outside.file("M/C_SUB/NEW.TXT");
        if (c.replaced) {
          tree.file("M/C_SUB/NEW_IN_ITS_PLACE.TXT");
          tree.file("M/D_LATER.TXT");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      });
      console.press("  ");  // the pause, then the end screen
      std::string drive = "PWK_DRIVE_T=" + tree.root(), threads = "PWK_THREADS=" + c.threads;
      char* envp[] = {drive.data(), threads.data(), nullptr};
      char program[] = "pwk", mask[] = "T:*.*", keyword[] = "/NEEDLE";
      char* argv[] = {program, mask, keyword, nullptr};
      std::unique_ptr<DosServices> dos = open_host_dos(c.with_keyword ? 3 : 2, argv, envp);
      run_program(console, *dos);
      std::printf("%s", all_rows(console).c_str());
    });
    ASSERT_FALSE(outcome.timed_out);
    EXPECT_EQ(outcome.exit_code, 0) << describe(outcome);
    EXPECT_EQ(outcome.out.find("NEW.TXT"), std::string::npos) << outcome.out;
    EXPECT_EQ(outcome.out.find("NEW_IN_ITS_PLACE.TXT"), std::string::npos) << outcome.out;
    if (c.threads == "1") {
      EXPECT_EQ(outcome.out.find("OLD.TXT"), std::string::npos) << outcome.out;
      EXPECT_EQ(outcome.out.find("D_LATER.TXT"), std::string::npos) << outcome.out;
    }
    EXPECT_NE(outcome.out.find("T:\\Z_LAST.TXT"), std::string::npos) << "the walk went on";
  }
}

// What preloads the stand-in for an entry that changes at the worst moment (see
// entry_race_shim.cpp): `action` at the status call of the entry named `name`.
Lines entry_race(const std::string& action, const std::string& name) {
  return {std::string("LD_PRELOAD=") + PWK_ENTRY_RACE_SHIM, "ASAN_OPTIONS=verify_asan_link_order=0",
          "PWK_SHIM_DO=" + action, "PWK_SHIM_AT=" + name};
}

Lines joined(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A FIFO that takes a file's place between the file's status call and its open, with data
// waiting in it: the search neither hangs nor lists it, and nothing of the data is read.
TEST(FaultCatalogue, AFifoSwappedInBetweenStatusAndOpenIsNeitherReadNorListed) {
  for (const char* threads : {"1", "16"}) {
    SCOPED_TRACE(std::string("threads ") + threads);
    Tree tree;
    Tree aside;
    tree.file("A.TXT");
    tree.file("SWAP.TXT");
    tree.file("Z.TXT");
    aside.fifo("fifo");
    // Opened for reading and writing, the FIFO holds its data without a reader waiting.
    const int fifo = open(aside.path("fifo").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fifo, 0);
    ASSERT_EQ(write(fifo, "NEEDLE", 6), 6);
    ChildOutcome outcome = run_pwk(
        kKeyword, joined(entry_race("fifo", "SWAP.TXT"),
                         {"PWK_DRIVE_T=" + tree.root(), std::string("PWK_THREADS=") + threads,
                          "PWK_SHIM_FIFO=" + aside.path("fifo")}));
    struct stat swapped {};
    EXPECT_EQ(lstat(tree.path("SWAP.TXT").c_str(), &swapped), 0);
    EXPECT_TRUE(S_ISFIFO(swapped.st_mode)) << "the FIFO took the file's place";
    ASSERT_FALSE(outcome.timed_out) << "the FIFO blocked the search";
    EXPECT_EQ(outcome.exit_code, 0) << describe(outcome);
    EXPECT_EQ(outcome.out, tree.hits({"A.TXT", "Z.TXT"}));
    EXPECT_EQ(outcome.err, "");
    char left[16];
    EXPECT_EQ(read(fifo, left, sizeof left), 6) << "something was read from the FIFO";
    close(fifo);
  }
}

// A folder moved out of the drive while the names of a folder are read, 200 microseconds before
// they are read: the folder being listed, with a file made in it outside, or the folder above
// it, with the keyword written into its file outside. Once the names are read, the walk looks
// for the folder at its place, and one not found there has the folder above it looked for at
// once: nothing of either is listed or read. So at every thread count, also where reading
// threads list the folder ahead of the walk, and the walk and a thread listing ahead read its
// names at the same time: those cases run a few times.
TEST(FaultCatalogue, AFolderMovedOutWhileItsNamesAreReadIsLeft) {
  for (const bool above : {false, true}) {
    for (const std::string threads : {"1", "16", ""}) {
      for (const Lines& args : {kNames, kKeyword}) {
        for (int round = 0; round < (threads == "1" ? 1 : 3); ++round) {
          SCOPED_TRACE(std::string(above ? "the folder above, " : "the folder, ") +
                       (args.size() == 1 ? "names" : "keyword") +
                       (threads.empty() ? ", default threads" : ", threads " + threads) +
                       ", round " + std::to_string(round + 1));
          Tree tree;
          Tree outside;
          tree.file("A.TXT");
          tree.file("M/N/IN.TXT");
          tree.file("M/Z_AFTER.TXT", "hay");
          tree.file("Z.TXT");
          Lines env =
              joined(entry_race("move out", "N"),
                     {"PWK_DRIVE_T=" + tree.root(), "PWK_SHIM_OUTSIDE=" + outside.path("moved")});
          if (!threads.empty()) env.push_back("PWK_THREADS=" + threads);
          if (above) {
            env.insert(env.end(),
                       {"PWK_SHIM_MOVE=" + tree.path("M"), "PWK_SHIM_WRITE=Z_AFTER.TXT"});
          }
          ChildOutcome outcome = run_pwk(args, env);
          ASSERT_TRUE(fs::exists(outside.path("moved"))) << "the folder was not moved";
          ASSERT_FALSE(outcome.timed_out);
          EXPECT_EQ(outcome.exit_code, 0) << describe(outcome);
          // By name the file beside the folder, which stayed in the drive, is listed.
          const bool beside_listed = !above && args.size() == 1;
          EXPECT_EQ(outcome.out, beside_listed ? tree.hits({"A.TXT", "M/Z_AFTER.TXT", "Z.TXT"})
                                               : tree.hits({"A.TXT", "Z.TXT"}));
          EXPECT_EQ(outcome.err, "");
        }
      }
    }
  }
}

// An entry's status or open that fails once, for a moment: a file gone since its folder was
// listed is told of (the critical-file line), as one that fails its open is; an open that a
// signal interrupts is tried again, and the file is read.
TEST(FaultCatalogue, AFileGoneBeforeItsStatusIsToldOfAndAnInterruptedOpenIsTriedAgain) {
  for (const char* threads : {"1", "16"}) {
    SCOPED_TRACE(std::string("threads ") + threads);
    struct Case {
      std::string action;
      Lines hits;
      std::string err;
    };
    for (const Case& c : std::vector<Case>{
             {"remove", {"A.TXT", "Z.TXT"}, "THE.TXT on drive T: is critically corrupted"},
             {"eintr", {"A.TXT", "THE.TXT", "Z.TXT"}, ""},
         }) {
      SCOPED_TRACE(c.action);
      Tree tree;
      for (const char* name : {"A.TXT", "THE.TXT", "Z.TXT"}) tree.file(name);
      ChildOutcome outcome = run_pwk(
          kKeyword, joined(entry_race(c.action, "THE.TXT"),
                           {"PWK_DRIVE_T=" + tree.root(), std::string("PWK_THREADS=") + threads}));
      ASSERT_FALSE(outcome.timed_out);
      EXPECT_EQ(outcome.exit_code, 0) << describe(outcome);
      EXPECT_EQ(outcome.out, tree.hits(c.hits));
      if (c.err.empty()) {
        EXPECT_EQ(outcome.err, "");
      } else {
        EXPECT_NE(outcome.err.find(c.err), std::string::npos) << outcome.err;
        EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << "one line";
      }
    }
  }
}

// The folders of a tree churned by other processes while pwk runs, again and again: renamed,
// moved out of the drive (with a file made in them there) while another folder of the same name
// and files takes their place, swapped for links to a folder outside the drive, files swapped
// for links, FIFOs and other files, and in every run a FIFO moved into a file's place between
// the file's status call and its open. No line ever names what lies outside, nothing outside is
// read, no FIFO blocks. A folder that left never comes back as itself here: one moved out and
// back between the walk's opening it and its look there once its names are read is where it was
// found, and may give the names made in it outside.
TEST(FaultCatalogue, ATreeChurnedWhileTheSearchRunsIsNeverLeft) {
  Tree tree;
  Tree outside;
  for (int i = 0; i < 4; ++i) {
    outside.file("o" + std::to_string(i), "OUTSIDE");
    outside.file("dir/outside_only_" + std::to_string(i), "OUTSIDE");
  }
  outside.fifo("fifo");
  for (int d = 0; d < 4; ++d) {
    for (int f = 0; f < 5; ++f) {
      tree.file("d" + std::to_string(d) + "/f" + std::to_string(f), "INSIDE");
      tree.file("d" + std::to_string(d) + "/e/g" + std::to_string(f), "INSIDE");
    }
  }
  // The churning processes, which go on while the test lives, stopped however it ends.
  struct Churners {
    std::vector<pid_t> pids;
    ~Churners() {
      for (pid_t pid : pids) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
      }
    }
  } churners;
  const pid_t test = getpid();
  for (int seed = 1; seed <= 4; ++seed) {
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
      std::mt19937 random(static_cast<unsigned>(seed));
      std::error_code ignored;
      auto write_file = [](const std::string& path, const char* text) {
        if (FILE* file = std::fopen(path.c_str(), "w")) {
          std::fputs(text, file);
          std::fclose(file);
        }
      };
      while (getppid() == test) {
        const std::string d = tree.path("d" + std::to_string(random() % 4));
        const std::string f = d + "/f" + std::to_string(random() % 5);
        const std::string aside = d + ".aside" + std::to_string(seed);
        switch (random() % 6) {
          case 0:  // a folder renamed away and back
            fs::rename(d, aside, ignored);
            fs::rename(aside, d, ignored);
            break;
          case 5: {  // a folder moved out of the drive, a file made in it there, another put in
                     // its place
            const std::string out = outside.path("moved" + std::to_string(seed));
            const std::string fresh = outside.path("fresh" + std::to_string(seed));
            if (fs::is_symlink(d, ignored) || !fs::exists(d, ignored)) break;
            fs::create_directories(fresh + "/e", ignored);
            for (int i = 0; i < 5; ++i) {
              write_file(fresh + "/f" + std::to_string(i), "INSIDE");
              write_file(fresh + "/e/g" + std::to_string(i), "INSIDE");
            }
            fs::rename(d, out, ignored);
            if (!ignored) {
              // Later than a listing read within 50 microseconds of its folder's opening, which
              // is taken as read where the folder was opened.
              std::this_thread::sleep_for(std::chrono::microseconds(100));
              write_file(out + "/e/outside_only_moved", "OUTSIDE");
              std::this_thread::sleep_for(std::chrono::microseconds(random() % 5000));
              fs::rename(fresh, d, ignored);
            }
            fs::remove_all(fresh, ignored);
            fs::remove_all(out, ignored);
            break;
          }
          case 1:  // a folder swapped for a link to outside
            if (!fs::is_symlink(d, ignored) && fs::exists(d, ignored)) {
              fs::rename(d, aside, ignored);
              fs::create_directory_symlink(outside.path("dir"), d, ignored);
              fs::remove(d, ignored);
              fs::rename(aside, d, ignored);
            }
            break;
          case 2:  // a file swapped for a link to a file outside
            fs::remove(f, ignored);
            fs::create_symlink(outside.path("o" + std::to_string(random() % 4)), f, ignored);
            break;
          case 3:  // a file swapped for a FIFO, or a link to one
            fs::remove(f, ignored);
            if (random() % 2 == 0) {
              mkfifo(f.c_str(), 0644);
            } else {
              fs::create_symlink(outside.path("fifo"), f, ignored);
            }
            break;
          default:  // a regular file again
            fs::remove(f, ignored);
            write_file(f, "INSIDE");
        }
      }
      _exit(0);
    }
    churners.pids.push_back(child);
  }
  // For three seconds, and a dozen runs at least however slow the machine: by name, and with the
  // keyword in one thread and with reading threads.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  int runs = 0;
  while (runs < 12 || std::chrono::steady_clock::now() < until) {
    const bool names = runs % 3 == 0;
    const std::string threads = runs++ % 3 == 1 ? "1" : "16";
    const Lines args = names ? Lines{"T:*.*"} : Lines{"T:*.*", "/OUTSIDE"};
    // The FIFO of this run, with what a reader would list waiting in it.
    const std::string fifo = outside.path("swapped" + std::to_string(runs));
    mkfifo(fifo.c_str(), 0644);
    const int fifo_fd = open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fifo_fd >= 0 && write(fifo_fd, "OUTSIDE", 7) != 7) ADD_FAILURE() << "no FIFO";
    ChildOutcome outcome = run_pwk(
        args,
        joined(entry_race("fifo", "f" + std::to_string(runs % 5)),
               {"PWK_DRIVE_T=" + tree.root(), "PWK_THREADS=" + threads, "PWK_SHIM_FIFO=" + fifo}));
    if (fifo_fd >= 0) close(fifo_fd);
    unlink(fifo.c_str());
    ASSERT_FALSE(outcome.timed_out) << describe(outcome);
    ASSERT_EQ(outcome.signal, 0) << describe(outcome);
    if (!names) {
      ASSERT_EQ(outcome.out, "") << "read outside the drive";
      continue;
    }
    for (std::size_t at = 0, end; at < outcome.out.size(); at = end + 1) {
      end = outcome.out.find('\n', at);
      const std::string line = outcome.out.substr(at, end - at);
      ASSERT_EQ(line.rfind(tree.root() + "/", 0), 0u) << line;
      ASSERT_EQ(line.find("outside_only"), std::string::npos) << "listed outside the drive";
    }
  }
}

// A chain of folders, each one `levels` deep below the last, made and taken away through
// descriptors: their paths are far longer than the host lets a path be.
class DeepTree {
 public:
  DeepTree(const std::string& root, int levels, int file_every) : root_(root) {
    int dir = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int level = 1; level <= levels && dir >= 0; ++level) {
      mkdirat(dir, "d", 0755);
      const int below = openat(dir, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      close(dir);
      dir = below;
      if (level % file_every == 0) {
        const int file = openat(dir, "f.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        made_ += write(file, "NEEDLE", 6) == 6 ? 1 : 0;
        close(file);
      }
    }
    if (dir >= 0) close(dir);
  }
  // Down to the bottom, then up through ".." taking away each folder on the way.
  ~DeepTree() {
    int dir = open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int depth = 0;
    for (int below; (below = openat(dir, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) >= 0;) {
      close(dir);
      dir = below;
      ++depth;
    }
    for (; depth > 0; --depth) {
      unlinkat(dir, "f.txt", 0);
      const int above = openat(dir, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      close(dir);
      dir = above;
      unlinkat(dir, "d", AT_REMOVEDIR);
    }
    close(dir);
  }
  int files() const { return made_; }

 private:
  std::string root_;
  int made_ = 0;
};

// 20,000 levels with a file every 1,000, while only 256 files may be open: every file is listed,
// by name and with the keyword, whatever the machine's stack.
TEST(FaultCatalogue, ATreeTwentyThousandLevelsDeepWithFewDescriptors) {
  Tree tree;
  DeepTree deep(tree.root(), 20000, 1000);
  ASSERT_EQ(deep.files(), 20);
  // Each folder lists d before f.txt: the deepest file comes first.
  std::string expected, path = tree.root();
  for (int level = 1; level <= 20000; ++level) {
    path += "/d";
    if (level % 1000 == 0) expected.insert(0, path + "/f.txt\n");
  }
  ChildOptions options;
  options.deadline = std::chrono::seconds(120);
  options.before_start = [] {
    const rlimit few{256, 256};
    const rlimit small_stack{256 * 1024, RLIM_INFINITY};
    return setrlimit(RLIMIT_NOFILE, &few) == 0 && setrlimit(RLIMIT_STACK, &small_stack) == 0;
  };
  for (const Lines& args : {kNames, kKeyword}) {
    ChildOutcome outcome = run_pwk(args, {"PWK_DRIVE_T=" + tree.root()}, options);
    ASSERT_FALSE(outcome.timed_out);
    EXPECT_EQ(outcome.signal, 0);
    EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
    // The lines are too long to show: their count and whether they are the ones expected.
    EXPECT_EQ(std::count(outcome.out.begin(), outcome.out.end(), '\n'), 20);
    EXPECT_TRUE(outcome.out == expected);
    EXPECT_EQ(outcome.err, "");
  }
}

// A mapping set but empty, as a script writes an unset variable, maps its letter to nothing: the
// drive dialog, and never the host's root.
TEST(FaultCatalogue, AnEmptyMappingMapsToNothing) {
  Tree tree;
  tree.file("A.TXT");
  struct Case {
    Lines env, args;
    int exit_code;
    std::string message;
  };
  for (const Case& c : std::vector<Case>{
           {{"PWK_DRIVE_C="}, {"*.TXT"}, 2, "pwk: I find accessing drive C: to be an"},
           {{"PWK_DRIVE_C="}, {"/NEEDLE"}, 1, ""},
           {{"PWK_DRIVE_C=", "PWK_DRIVE_T=" + tree.root()},
            {"C:*.*"},
            2,
            "pwk: I find accessing drive C: to be an"},
           {{"PWK_DRIVE_C=", "PWK_DRIVE_T=" + tree.root()}, {"T:*.*"}, 0, ""},
       }) {
    SCOPED_TRACE(c.args[0]);
    ChildOutcome outcome = run_pwk(c.args, c.env);
    ASSERT_FALSE(outcome.timed_out);
    EXPECT_EQ(outcome.exit_code, c.exit_code) << describe(outcome);
    EXPECT_EQ(outcome.err.substr(0, c.message.size()), c.message);
    EXPECT_EQ(outcome.out, c.exit_code == 0 ? tree.hits({"A.TXT"}) : "");
  }
}

// A variable that looks like a drive's but names no letter A to Z is named on standard error
// as ignored, and the search is the one without it.
TEST(FaultCatalogue, AMisnamedDriveVariableIsNamedAndIgnored) {
  Tree tree;
  tree.file("A.TXT");
  for (const std::string misnamed : {"PWK_DRIVE_t", "PWK_DRIVE_", "PWK_DRIVE_TT", "PWK_DRIVE_1"}) {
    SCOPED_TRACE(misnamed);
    const std::string said = "pwk: " + misnamed + " is ignored";
    ChildOutcome outcome = run_on_tree(tree, kNames, {misnamed + "=" + tree.root()});
    EXPECT_EQ(outcome.exit_code, 0) << describe(outcome);
    EXPECT_EQ(outcome.out, tree.hits({"A.TXT"}));
    EXPECT_EQ(outcome.err.rfind(said, 0), 0u) << outcome.err;
    EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << "one line";
    // Alone, it maps nothing: T: is no drive.
    outcome = run_pwk(kNames, {misnamed + "=" + tree.root()});
    EXPECT_EQ(outcome.exit_code, 2) << describe(outcome);
    EXPECT_EQ(outcome.err.rfind(said, 0), 0u) << outcome.err;
    EXPECT_NE(outcome.err.find("pwk: I find accessing drive T:"), std::string::npos);
  }
}

// Output that cannot be written is an error, said once on standard error, with status 2; a
// reader that has gone away ends the run quietly.
TEST(FaultCatalogue, OutputThatCannotBeWrittenIsAnError) {
  Tree tree;
  tree.file("A.TXT");
  struct Case {
    std::string label;
    std::function<bool()> output;
    int exit_code;
    std::string err;
  };
  for (const Case& c : std::vector<Case>{
           {"a full device",
            [] { return dup2(open("/dev/full", O_WRONLY | O_CLOEXEC), STDOUT_FILENO) == 1; }, 2,
            "pwk: cannot write to standard output: No space left on device\n"},
           {"closed", [] { return close(STDOUT_FILENO) == 0; }, 2,
            "pwk: cannot write to standard output: Bad file descriptor\n"},
       }) {
    SCOPED_TRACE(c.label);
    ChildOptions options;
    options.before_start = c.output;
    for (const Lines& args : {kNames, kKeyword}) {
      ChildOutcome outcome = run_on_tree(tree, args, {}, options);
      EXPECT_EQ(outcome.exit_code, c.exit_code) << describe(outcome);
      EXPECT_EQ(outcome.err, c.err);
    }
  }
}

}  // namespace
}  // namespace pwk
