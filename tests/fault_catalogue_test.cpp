// The fault catalogue: the program under bad input and faults, on real folder trees through the
// pwk binary and on the test DOS. Every case runs in a child with a deadline, ends as the program
// promises (listed, not listed, silent skip, dialog), and leaves the searched tree untouched.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/program_testing.h"
#include "platform/console/console.h"
#include "platform/console/headless_console.h"
#include "platform/dos/fake_dos.h"
#include "platform/dos/host/host_dos.h"
#include "tests/bounded_child.h"
#include "tests/fault_tree.h"
#include "tests/tree_snapshot.h"

namespace pwk {
namespace {

namespace fs = std::filesystem;

// One shape of tree with the hits of the names-only walk and of the keyword walk.
struct TreeCase {
  std::string label;
  std::function<void(const Tree&)> build;
  Lines names_hits, keyword_hits;
};

// Each case on a tree of its own, with plain.txt beside what the case builds.
void run_tree_cases(const std::vector<TreeCase>& cases, ChildOptions options = {}) {
  for (const TreeCase& c : cases) {
    SCOPED_TRACE(c.label);
    Tree tree;
    tree.file("plain.txt");
    c.build(tree);
    for (const auto& [args, hits] : {std::pair{kNames, c.names_hits}, {kKeyword, c.keyword_hits}}) {
      ChildOutcome outcome = run_on_tree(tree, args, {}, options);
      EXPECT_EQ(outcome.out, tree.hits(hits)) << args.size();
      EXPECT_EQ(outcome.err, "");
      EXPECT_EQ(outcome.exit_code, hits.empty() ? 1 : 0);
    }
  }
}

TEST(FaultCatalogue, SpecialEntriesAreListedByNameAndNeverOpenedOrFollowed) {
  run_tree_cases({
      {"fifo", [](const Tree& t) { t.fifo("fifo"); }, {"fifo", "plain.txt"}, {"plain.txt"}},
      {"socket",
       [](const Tree& t) { t.socket_file("socket"); },
       {"plain.txt", "socket"},
       {"plain.txt"}},
      {"link loop",
       [](const Tree& t) {
         t.link("self", "self");
         t.link("ping", "pong");
         t.link("pong", "ping");
         t.dir("sub");
         t.link("sub/up", "..");
       },
       {"ping", "plain.txt", "pong", "self", "sub/up"},
       {"plain.txt"}},
      {"dangling link",
       [](const Tree& t) { t.link("gone", "nowhere/at/all"); },
       {"gone", "plain.txt"},
       {"plain.txt"}},
      {"link to a directory",
       [](const Tree& t) {
         t.file("sub/inner.txt");
         t.link("dirlink", "sub");
       },
       {"dirlink", "plain.txt", "sub/inner.txt"},
       {"plain.txt", "sub/inner.txt"}},
      {"link to a file",
       [](const Tree& t) { t.link("filelink", "plain.txt"); },
       {"filelink", "plain.txt"},
       {"plain.txt"}},
  });
}

TEST(FaultCatalogue, ADeviceIsListedByNameAndNeverOpened) {
  Tree probe;
  if (!probe.endless_device("zero")) GTEST_SKIP() << "this machine lets no test make a device";
  run_tree_cases({{"character device",
                   [](const Tree& t) { t.endless_device("zero"); },
                   {"plain.txt", "zero"},
                   {"plain.txt"}}});
}

TEST(FaultCatalogue, APseudoFileSystemMountPointIsNeverSearched) {
  Tree tree;
  tree.file("plain.txt");
  tree.dir("proc");
  // The mount lives in the child's own mount name space and ends with it.
  ChildOptions options;
  options.before_start = [&] {
    return unshare(CLONE_NEWNS) == 0 &&
           mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount("proc", tree.path("proc").c_str(), "proc", 0, nullptr) == 0;
  };
  // The keyword is in the program's own environment, which the mount shows as a file.
  ChildOutcome outcome = run_on_tree(tree, kKeyword, {"MARK=NEEDLE"}, options);
  if (outcome.exit_code == 123) GTEST_SKIP() << "this machine lets no test mount proc";
  EXPECT_EQ(outcome.out, tree.hits({"plain.txt"}));
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(run_on_tree(tree, {"T:PLAIN.TXT"}, {}, options).out, tree.hits({"plain.txt"}));
}

// Started inside a pseudo file system, a keyword search opens none of its files either, at any
// thread count: the device files of sysfs all hold MAJOR=.
TEST(FaultCatalogue, AKeywordSearchStartedInsideAPseudoFileSystemOpensNothing) {
  Tree tree;
  tree.dir("sys");
  ChildOptions options;
  options.before_start = [&] {
    return unshare(CLONE_NEWNS) == 0 &&
           mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount("sysfs", tree.path("sys").c_str(), "sysfs", MS_RDONLY, nullptr) == 0;
  };
  const Lines args{"T:\\sys\\devices\\virtual\\mem\\*.*", "/MAJOR="};
  for (const char* threads : {"PWK_THREADS=1", "PWK_THREADS=16"}) {
    SCOPED_TRACE(threads);
    ChildOutcome outcome = run_on_tree(tree, args, {threads}, options);
    if (outcome.exit_code == 123) GTEST_SKIP() << "this machine lets no test mount sysfs";
    EXPECT_EQ(outcome.exit_code, 1) << describe(outcome);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "");
    // By name its files are listed.
    outcome = run_on_tree(tree, {args[0]}, {threads}, options);
    EXPECT_NE(outcome.out.find("/mem/null/uevent\n"), std::string::npos) << describe(outcome);
  }
}

// A folder that cannot be listed and a file that cannot be read because the host denies them are
// named on standard error, a line each in the order of the walk, as grep and find name them, and
// the status is 2; with -s or --no-messages they are not named, and the status is the same. On
// the screen they are passed over in silence (the keyword scan's test). Root reads everything:
// these run as an unprivileged user, on a copy of the binary that such a user can reach
// wherever the build is.
TEST(FaultCatalogue, DeniedEntriesAreNamedOnStandardError) {
  Tree tree;
  tree.file("locked/in.txt");
  tree.dir("locked", 0);
  tree.file("plain.txt");
  tree.file("secret.txt", "NEEDLE", 0200);
  ChildOptions options;
  options.unprivileged = true;
  struct Case {
    Lines args, hits, denied;
  };
  for (const std::string threads : {"", "1"}) {
    for (const Case& c : {Case{kNames, {"plain.txt", "secret.txt"}, {"locked"}},
                          Case{kKeyword, {"plain.txt"}, {"locked", "secret.txt"}}}) {
      for (const char* quiet : {"", "-s", "--no-messages"}) {
        SCOPED_TRACE(::testing::PrintToString(c.args) + " " + quiet + ", threads " + threads);
        Lines args = c.args;
        if (*quiet) args.insert(args.begin(), quiet);
        const Lines env = threads.empty() ? Lines{} : Lines{"PWK_THREADS=" + threads};
        ChildOutcome outcome = run_on_tree(tree, args, env, options);
        std::string named;
        for (const std::string& denied : c.denied) {
          named += "pwk: cannot read " + tree.path(denied) + ": Permission denied\n";
        }
        EXPECT_EQ(outcome.out, tree.hits(c.hits));
        EXPECT_EQ(outcome.err, *quiet ? "" : named);
        EXPECT_EQ(outcome.exit_code, 2) << describe(outcome);
      }
    }
  }
}

TEST(FaultCatalogue, SizeAndShape) {
  Lines many;
  for (int i = 0; i < 10000; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "many/f%05d", i);
    many.push_back(name);
  }
  std::string deep;
  for (int i = 0; i < 200; ++i) deep += "d/";
  std::string longest;
  for (char c : std::string("abcde")) longest += std::string(220, c) + "/";
  // Reading 3 GiB takes a CPU a few seconds; where one CPU runs the whole suite at once, many
  // times that. The deadline only has to tell a hang.
  ChildOptions options;
  options.deadline = std::chrono::minutes(3);
  run_tree_cases(
      {
          {"3 GiB sparse file with its match in the last block",
           [](const Tree& t) {
             t.file("huge.bin", "");
             int fd = open(t.path("huge.bin").c_str(), O_WRONLY);
             const off_t size = off_t{3} << 30;
             ASSERT_EQ(ftruncate(fd, size), 0);
             ASSERT_EQ(pwrite(fd, "NEEDLE", 6, size - 100), 6);
             close(fd);
           },
           {"huge.bin", "plain.txt"},
           {"huge.bin", "plain.txt"}},
          {"path over 1,000 characters",
           [&](const Tree& t) { t.file(longest + "far.txt"); },
           {longest + "far.txt", "plain.txt"},
           {longest + "far.txt", "plain.txt"}},
          {"10,000 files in one folder, every one of them scanned",
           [&](const Tree& t) {
             for (const std::string& name : many)
               t.file(name, name == "many/f05000" ? "NEEDLE" : "hay");
           },
           [&] {
             Lines all = many;
             all.push_back("plain.txt");
             return all;
           }(),
           {"many/f05000", "plain.txt"}},
          {"tree 200 levels deep",
           [&](const Tree& t) { t.file(deep + "bottom.txt"); },
           {deep + "bottom.txt", "plain.txt"},
           {deep + "bottom.txt", "plain.txt"}},
      },
      options);
}

// Names that are not UTF-8 or hold control bytes, with the glyphs the screen shows for them.
struct OddName {
  std::string name, glyphs;
};
const std::vector<OddName> kOddNames{
    {"bad\xff\xfe.txt", "bad\u00a0■.txt"},
    {"bell\x07", "bell•"},
    {"cr\rback\b.txt", "cr♪back◘.txt"},
    {"del\x7f", "del⌂"},
    {"esc\x1b[2J\x1b]0;x\x07.txt", "esc←[2J←]0;x•.txt"},
    {"new\nline.txt", "new◙line.txt"},
};

TEST(FaultCatalogue, OddNamesAreWrittenByteForByteInPlainOutput) {
  Tree tree;
  Lines names;
  for (const OddName& odd : kOddNames) {
    tree.file(odd.name);
    names.push_back(odd.name);
  }
  for (const Lines& args : {kNames, kKeyword}) {
    ChildOutcome outcome = run_on_tree(tree, args);
    EXPECT_EQ(outcome.out, tree.hits(names));
    EXPECT_EQ(outcome.exit_code, 0);
  }
}

TEST(FaultCatalogue, OddNamesNeverReachTheScreenAsControls) {
  Tree tree;
  for (const OddName& odd : kOddNames) tree.file(odd.name);
  TreeSnapshot before = snapshot_tree(tree.root());
  // The screen, as it stood at the end screen's key, and the sounds, written by the child.
  ChildOutcome outcome = run_bounded([&] {
    std::string drive = "PWK_DRIVE_T=" + tree.root();
    char* envp[] = {drive.data(), nullptr};
    char program[] = "pwk", mask[] = "T:*.*", keyword[] = "/NEEDLE";
    char* argv[] = {program, mask, keyword, nullptr};
    std::unique_ptr<DosServices> dos = open_host_dos(3, argv, envp);
    HeadlessConsole console;
    console.end_input();
    run_program(console, *dos);
    const ScreenImage& shown = console.screens_at_key_reads().back();
    for (int row = 1; row <= 25; ++row) std::printf("%s\n", screen_row_text(shown, row).c_str());
    for (const std::string& sound : console.sounds()) std::printf("sound %s\n", sound.c_str());
  });
  ASSERT_FALSE(outcome.timed_out);
  EXPECT_EQ(outcome.exit_code, 0) << describe(outcome);
  for (const OddName& odd : kOddNames)
    EXPECT_NE(outcome.out.find("T:\\" + odd.glyphs), std::string::npos) << odd.glyphs;
  for (char c : outcome.out)
    EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << int{c};
  EXPECT_EQ(outcome.out.find("sound bell"), std::string::npos);
  EXPECT_EQ(tree_differences(before, snapshot_tree(tree.root())), "");
}

// Every line pwk writes to standard error shows the control bytes and the bytes that are no
// UTF-8 of the names and settings it quotes as escapes, never raw: a name that sets a terminal's
// title when written raw, in a missing drive folder, a misnamed drive variable and a file gone
// before it could be read.
TEST(FaultCatalogue, MessagesOnStandardErrorShowControlBytesEscaped) {
  const std::string title = "B\x1b]2;PWNED\x07\x9b\xc2\x9b\xff",
                    shown = "B\\x1B]2;PWNED\\x07\\x9B\\xC2\\x9B\\xFF";
  Tree tree;
  tree.file("A.TXT");
  tree.file(title + ".TXT");
  struct Case {
    std::string label;
    Lines args, env;
    int exit_code;
  };
  for (const Case& c : std::vector<Case>{
           {"missing drive folder", kNames, {"PWK_DRIVE_T=" + tree.path(title)}, 2},
           {"misnamed drive variable", kNames, {"PWK_DRIVE_" + title + "=x"}, 0},
           {"file gone before its status",
            kKeyword,
            {std::string("LD_PRELOAD=") + PWK_ENTRY_RACE_SHIM,
             "ASAN_OPTIONS=verify_asan_link_order=0", "PWK_SHIM_DO=remove",
             "PWK_SHIM_AT=" + title + ".TXT", "PWK_THREADS=1"},
            0},
       }) {
    SCOPED_TRACE(c.label);
    Lines env = c.env;
    if (c.label != "missing drive folder") env.push_back("PWK_DRIVE_T=" + tree.root());
    ChildOutcome outcome = run_pwk(c.args, env);
    ASSERT_FALSE(outcome.timed_out);
    EXPECT_EQ(outcome.exit_code, c.exit_code) << describe(outcome);
    EXPECT_NE(outcome.err.find(shown), std::string::npos) << outcome.err;
    for (char byte : outcome.err) {
      const auto b = static_cast<unsigned char>(byte);
      EXPECT_TRUE(b == '\n' || (b >= 0x20 && b < 0x7f)) << "raw byte " << int{b};
    }
    if (c.exit_code == 0) {
      EXPECT_NE(outcome.out.find(tree.path("A.TXT")), std::string::npos);
    }
  }
}

// The test DOS, with a file that changes size while it is scanned: after the first block has
// been read, its contents become `after_first_block`.
class ChangingDos : public FakeDos {
 public:
  ChangingDos(std::string path, std::string after_first_block)
      : path_(std::move(path)), after_(std::move(after_first_block)) {}
  uint32_t read_block(int handle, uint8_t* destination, uint32_t count) override {
    uint32_t n = FakeDos::read_block(handle, destination, count);
    if (!changed_ && n > 0 && find(path_)) {
      find(path_)->contents = after_;
      changed_ = true;
    }
    return n;
  }

 private:
  std::string path_, after_;
  bool changed_ = false;
};

TEST(FaultCatalogue, FilesThatChangeUnderTheWalk) {
  const std::string block(32768, 'x');
  struct Case {
    std::string label;
    std::string before, after;  // contents of C:\CHANGING.DAT; after is empty: it vanishes
    bool listed;
    int dialogs;
  };
  for (const Case& c : std::vector<Case>{
           {"vanishes between the directory search and the open", "NEEDLE", "", false, 1},
           {"shrinks during its scan", block + block + "NEEDLE", block.substr(0, 100), false, 0},
           {"grows during its scan", block + "tail", block + block + "NEEDLE", true, 0},
       }) {
    SCOPED_TRACE(c.label);
    ChildOutcome outcome = run_bounded([&] {
      ChangingDos dos("C:\\CHANGING.DAT", c.after);
      dos.add_file("C:\\CHANGING.DAT", c.before);
      if (c.after.empty()) dos.vanish_before_open("C:\\CHANGING.DAT");
      dos.add_file("C:\\LATER.TXT", "NEEDLE");
      dos.set_params("*.* /NEEDLE");
      HeadlessConsole console;
      // ENTER for the critical-file dialog; no other key, so that the scan is never stopped.
      if (c.dialogs) console.press("\r");
      run_program(console, dos);
      int dialogs = 0;
      for (const ScreenImage& shown : console.screens_at_key_reads()) {
        std::string text;
        for (int row = 1; row <= 25; ++row) text += screen_row_text(shown, row);
        if (text.find("The file CHANGING.DAT on drive C: is critically") != std::string::npos)
          ++dialogs;
      }
      std::string last;
      for (int row = 1; row <= 25; ++row) last += screen_row_text(screen_image(), row) + "\n";
      std::printf("dialogs %d\nopen %zu\n%s", dialogs, dos.open_files().size(), last.c_str());
    });
    ASSERT_FALSE(outcome.timed_out);
    EXPECT_EQ(outcome.exit_code, 0) << describe(outcome);
    EXPECT_NE(outcome.out.find("dialogs " + std::to_string(c.dialogs) + "\n"), std::string::npos)
        << outcome.out;
    EXPECT_NE(outcome.out.find("open 0\n"), std::string::npos);
    EXPECT_EQ(outcome.out.find("C:\\CHANGING.DAT") != std::string::npos, c.listed) << outcome.out;
    EXPECT_NE(outcome.out.find("C:\\LATER.TXT"), std::string::npos) << "the walk goes on";
  }
}

TEST(FaultCatalogue, MalformedCommandLinesAreRefusedWithTheirMessage) {
  const std::string usage = "        You forgot the command line parameters!\n";
  const std::string too_short = "pwk: The search string must be at least two (2)";
  const std::string bad_mask = "pwk: You, yes you (the one hacking at the keyboard). You failed";
  std::string every_byte;  // every byte that can stand in an argument
  for (int b = 1; b < 256; ++b) every_byte += static_cast<char>(b);
  std::string printable;
  for (int b = 0x21; b < 256; ++b) printable += static_cast<char>(b);
  // The parameters are split once: a hundred thousand of them cost no more than their bytes.
  Lines many_parameters{"T:*.*", "/NEEDLE"};
  many_parameters.resize(100002, "x");
  struct Case {
    Lines args;
    int exit_code;
    std::string message;  // how standard error begins; empty when nothing is said
    Lines hits;
  };
  for (const Case& c : std::vector<Case>{
           {{}, 2, usage, {}},
           {{"", ""}, 2, usage, {}},
           {{"T:"}, 2, bad_mask, {}},
           {{"T:\\"}, 2, bad_mask, {}},
           {{"/"}, 2, too_short, {}},
           {{"/A"}, 2, too_short, {}},
           {{"T:*.TXT", "/A"}, 2, too_short, {}},
           {{"T:*.TXT", "NEEDLE"}, 2, "pwk: Again?  How many times", {}},
           {{"Q:X"}, 2, "pwk: I find accessing drive Q: to be an", {}},
           {{":AB"}, 2, "pwk: I find accessing drive :: to be an", {}},
           {{"//"}, 2, "pwk: The search string prompt needs a terminal", {}},
           {{"T:*.*", "//"}, 2, "pwk: The search string prompt needs a terminal", {}},
           {{"", "T:*.TXT", ""}, 0, "", {"A.TXT"}},
           {{"T:" + std::string(100000, 'A')}, 1, "", {}},
           {{"T:*.*", "/" + std::string(100000, 'N')}, 1, "", {}},
           // The keyword keeps its first 15 characters, so this one is not found.
           {{"T:*.*", "/NEEDLE" + std::string(100000, 'x')}, 1, "", {}},
           // Empty path components name no folder of their own: this is the root.
           {{std::string(5000, '\\') + "*.*"}, 0, "", {"A.TXT"}},
           // Bytes up to the blank separate arguments; the drive is the byte before the colon.
           {{every_byte}, 2, "pwk: I find accessing drive 9: to be an", {}},
           {{"T:" + printable}, 1, "", {}},
           {{"T:*.*", "/" + printable}, 1, "", {}},
           {many_parameters, 0, "", {"A.TXT"}},
           // The host's options: none of them is a DOS parameter, and they come first.
           {{"-0"}, 2, usage, {}},
           {{"--"}, 2, usage, {}},
           {{"-0", "--print0", "--", ""}, 2, usage, {}},
           {{"T:*.TXT", "-0"}, 2, "pwk: Again?  How many times", {}},
           {{"-h", "-V"}, 2, "pwk: Again?  How many times", {}},
           // A "/" in the pattern is a "\".
           {{"T:/"}, 2, bad_mask, {}},
           {{"T:/A.TXT"}, 0, "", {"A.TXT"}},
           {{"T:" + std::string(5000, '/') + "*.*"}, 0, "", {"A.TXT"}},
       }) {
    SCOPED_TRACE(c.args.empty() ? std::string("no arguments") : c.args[0].substr(0, 40));
    Tree tree;
    tree.file("A.TXT");
    ChildOutcome outcome = run_on_tree(tree, c.args);
    EXPECT_EQ(outcome.exit_code, c.exit_code) << describe(outcome);
    EXPECT_EQ(outcome.out, tree.hits(c.hits));
    if (c.message.empty()) {
      EXPECT_EQ(outcome.err, "");
    } else {
      EXPECT_EQ(outcome.err.rfind(c.message, 0), 0u) << outcome.err;
      if (c.message != usage) {
        EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << "one line";
      }
    }
  }
}

TEST(FaultCatalogue, EveryExclusionValueGivesItsList) {
  const Lines files{"A.TXT", "B.EXE", "C.COM", "D.BAK", "E.TEX",
                    "F.ABC", "G.A",   "H.F",   "I.G",   "NOEXT"};
  std::string binary;
  for (int b = 1; b < 256; ++b) binary += static_cast<char>(b);
  struct Case {
    std::string label, value;
    Lines listed;
  };
  const Lines all = files;
  for (const Case& c : std::vector<Case>{
           {"empty", "", all},
           {"two", "TXT;EXE", {"C.COM", "D.BAK", "E.TEX", "F.ABC", "G.A", "H.F", "I.G", "NOEXT"}},
           {"lower case",
            "txt",
            {"B.EXE", "C.COM", "D.BAK", "E.TEX", "F.ABC", "G.A", "H.F", "I.G", "NOEXT"}},
           {"four letters",
            "TEXT",
            {"A.TXT", "B.EXE", "C.COM", "D.BAK", "F.ABC", "G.A", "H.F", "I.G", "NOEXT"}},
           {"five letters",
            "ABCDE",
            {"A.TXT", "B.EXE", "C.COM", "D.BAK", "E.TEX", "G.A", "H.F", "I.G", "NOEXT"}},
           {"leading semicolon",
            ";EXE",
            {"A.TXT", "C.COM", "D.BAK", "E.TEX", "F.ABC", "G.A", "H.F", "I.G"}},
           {"semicolon alone",
            ";",
            {"A.TXT", "B.EXE", "C.COM", "D.BAK", "E.TEX", "F.ABC", "G.A", "H.F", "I.G"}},
           {"trailing semicolon",
            "EXE;",
            {"A.TXT", "C.COM", "D.BAK", "E.TEX", "F.ABC", "G.A", "H.F", "I.G", "NOEXT"}},
           {"empty entry inside",
            "EXE;;COM",
            {"A.TXT", "D.BAK", "E.TEX", "F.ABC", "G.A", "H.F", "I.G", "NOEXT"}},
           {"typed dot", ".TXT", all},
           {"leading blank", " TXT", all},
           {"past twelve characters",
            "TXT;EXE;COM;BAK",
            {"D.BAK", "E.TEX", "F.ABC", "G.A", "H.F", "I.G", "NOEXT"}},
           {"seven letters",
            "A;B;C;D;E;F;G",
            {"A.TXT", "B.EXE", "C.COM", "D.BAK", "E.TEX", "F.ABC", "I.G", "NOEXT"}},
           {"twelve semicolons",
            std::string(12, ';'),
            {"A.TXT", "B.EXE", "C.COM", "D.BAK", "E.TEX", "F.ABC", "G.A", "H.F", "I.G"}},
           {"long",
            "BAK;" + std::string(100000, 'X'),
            {"A.TXT", "B.EXE", "C.COM", "E.TEX", "F.ABC", "G.A", "H.F", "I.G", "NOEXT"}},
           {"binary", binary, all},
           {"binary then an entry",
            "\x01\xff;TXT",
            {"B.EXE", "C.COM", "D.BAK", "E.TEX", "F.ABC", "G.A", "H.F", "I.G", "NOEXT"}},
       }) {
    SCOPED_TRACE(c.label);
    Tree tree;
    for (const std::string& file : files) tree.file(file);
    ChildOutcome outcome = run_on_tree(tree, kKeyword, {"PWK=" + c.value});
    EXPECT_EQ(outcome.out, tree.hits(c.listed));
    EXPECT_EQ(outcome.err, "");
    // The list never keeps a file out of a search without a keyword.
    EXPECT_EQ(run_on_tree(tree, kNames, {"PWK=" + c.value}).out, tree.hits(files));
  }
}

}  // namespace
}  // namespace pwk
