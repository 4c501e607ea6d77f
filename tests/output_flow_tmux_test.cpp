// Output and CTRL-C while the search runs, in a real terminal, on a host made slow by a
// preloaded library: a folder slow to list comes after the first hit, which is there long before
// the end screen at every thread count, also where the hit is inside a disk image searched as a
// folder; CTRL-C typed while such a folder is listed, while a reading thread hangs in the read
// of a file, or while a disk image met is slow to read, brings the aborted end screen at once,
// on each type of terminal users have. The same on a drive over a disk image whose bytes behind
// its first file are slow to read.
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos/disk/fat/fat_image.h"
#include "platform/dos/disk/image_tools_testing.h"
#include "tests/tmux_session.h"

namespace pwk::testing {
namespace {

namespace fs = std::filesystem;

// The processors this test may run on, which the program it starts inherits.
int processors() {
  cpu_set_t cpus;
  return sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
}

// A temporary folder for drive K:: A.TXT, which holds FIRST, comes before the folder "slow",
// whose listing waits, in the runs that say so, until the test releases it.
class SlowHost : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    char pattern[] = "/tmp/pwk-flow-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    workspace = pattern;
    tree = workspace / "K";
    fs::create_directory(tree);
    std::ofstream(tree / "A.TXT") << "FIRST";
    fs::create_directory(tree / "slow");
    std::ofstream(tree / "slow" / "X.TXT") << "FIRST after the slow folder";
  }
  void TearDown() override {
    if (!workspace.empty()) fs::remove_all(workspace);
  }
  // A floppy image at `image` in the tree holding `files` (name and contents) in its root; a
  // skip where the image tools are not installed.
  void make_floppy(const std::string& image,
                   const std::vector<std::pair<std::string, std::string>>& files) {
    const std::string missing = pwk::missing_image_tools();
    if (!missing.empty()) GTEST_SKIP() << "the image tools are not installed (" << missing << ")";
    const pwk::ScratchFolder host;
    for (const auto& [name, contents] : files) host.file(name, contents);
    pwk::must_run({"mformat", "-C", "-f", "1440", "-i", (tree / image).string(), "::"});
    pwk::copy_into_image(host.folder(), (tree / image).string());
  }
  // The setting that holds the slow folder's listing until `release_listing`, a fresh hold for
  // each run.
  std::string listing_held() {
    fs::remove(released());
    return "SLOW_UNTIL=" + released().string();
  }
  void release_listing() { std::ofstream(released()).close(); }
  fs::path released() const { return workspace / "listing-released"; }
  // pwk with `args` on K: over the slow host, `settings` added to its environment; the pane
  // says "pwk ended" when it is over.
  std::unique_ptr<TmuxSession> start(const std::string& args,
                                     const std::vector<std::string>& settings) {
    TmuxOptions options;
    options.terminal = terminal;
    // The shim is no sanitized library; the sanitizer's own check of the library order is off.
    options.environment = {"PWK_DRIVE_K=" + tree.string(),
                           std::string("LD_PRELOAD=") + PWK_SLOW_HOST_SHIM,
                           "ASAN_OPTIONS=verify_asan_link_order=0"};
    options.environment.insert(options.environment.end(), settings.begin(), settings.end());
    return std::make_unique<TmuxSession>(
        std::string("'") + PWK_BINARY + "' " + args + "; echo pwk ended; exec sleep 600", options);
  }
  fs::path workspace, tree;
  std::string terminal = TmuxOptions().terminal;
};

// The same on each type of terminal users have.
class SlowHostOnTerminal : public SlowHost, public ::testing::WithParamInterface<std::string> {
 protected:
  void SetUp() override {
    terminal = GetParam();
    if (std::system(("infocmp '" + terminal + "' >/dev/null 2>&1").c_str()) != 0)
      GTEST_SKIP() << "this machine has no terminfo entry for " << terminal;
    SlowHost::SetUp();
  }
};

// Each read of the slow folder's entries takes 1.5 s, and at one thread, where the hit shows
// before the folder is read, the listing is held until the test has seen the screen: the hit
// before it is on the screen while the folder is listed, by name and, with reading threads,
// once its first reads are done (how many is the threads' doing, so these are not held).
TEST_F(SlowHost, TheFirstHitShowsWhileALaterFolderIsSlowToList) {
  struct Case {
    std::string args, threads;
    bool held;
  } cases[] = {{"'K:*.TXT'", "1", true},
               {"'K:*.TXT' /FIRST", "1", true},
               {"'K:*.TXT' /FIRST", "2", false},
               {"'K:*.TXT' /FIRST", "16", false},
               {"'K:*.TXT' /FIRST", "", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args + " with PWK_THREADS=" + c.threads);
    const auto session = start(c.args, {c.held ? listing_held() : "SLOW_UNTIL=",
                                        "SLOW_LISTING_MS=1500", "PWK_THREADS=" + c.threads});
    ASSERT_TRUE(session->wait_for_text("K:\\A.TXT")) << session->text();
    const std::string while_slow = session->text();
    EXPECT_NE(while_slow.find("The Pathwhisker - 086 Version 2.3"), std::string::npos);
    EXPECT_NE(while_slow.find("Filename  = \\*.TXT"), std::string::npos);
    EXPECT_EQ(while_slow.find("Press any key to Exit."), std::string::npos) << while_slow;
    EXPECT_EQ(while_slow.find("X.TXT"), std::string::npos);
    release_listing();
    EXPECT_TRUE(session->wait_for_text("Press any key to Exit.")) << session->text();
    EXPECT_NE(session->text().find("K:\\slow\\X.TXT"), std::string::npos);
  }
}

// The same with the hit inside a floppy image met before the slow folder and searched as a
// folder: its files are read as a folder's are, by the reading threads too.
TEST_F(SlowHost, AHitInsideAnImageShowsWhileALaterFolderIsSlowToList) {
  make_floppy("B.IMG", {{"FIRST.TXT", "FIRST inside the image"}});
  if (IsSkipped()) return;
  for (const std::string threads : {"1", "2", ""}) {
    SCOPED_TRACE("PWK_THREADS=" + threads);
    const auto session =
        start("--images 'K:*.TXT' /FIRST", {"SLOW_LISTING_MS=1500", "PWK_THREADS=" + threads});
    ASSERT_TRUE(session->wait_for_text("K:\\B.IMG\\FIRST.TXT")) << session->text();
    const std::string while_slow = session->text();
    EXPECT_EQ(while_slow.find("Press any key to Exit."), std::string::npos) << while_slow;
    EXPECT_EQ(while_slow.find("X.TXT"), std::string::npos);
    EXPECT_TRUE(session->wait_for_text("Press any key to Exit.")) << session->text();
    EXPECT_NE(session->text().find("K:\\slow\\X.TXT"), std::string::npos);
  }
}

// The slow folder holds 300 entries and is read a kilobyte at a time, half a second each: its
// listing would take eight seconds. CTRL-C typed while it is listed ends the search after the
// read under way, without an entry of the folder. At one thread, where the hit shows after the
// folder's first read, the reads after it start their half second only once the key waits for
// pwk, however late the test types it: a read that ended before the key came would rightly
// list its entries. With reading threads the listing runs free (the hit shows after a number
// of reads that is the threads' doing), about seven seconds of it left once the hit shows.
TEST_P(SlowHostOnTerminal, CtrlCDuringASlowListingEndsTheSearchAtOnce) {
  for (int i = 0; i < 300; ++i) {
    std::ofstream(tree / "slow" / ("entry-of-a-slow-folder-" + std::to_string(1000 + i) + ".txt"))
        << "FIRST";
  }
  struct Case {
    std::string args, threads, hold;
  } cases[] = {{"'K:*.TXT'", "1", "SLOW_UNTIL_KEY=1"},
               {"'K:*.TXT' /FIRST", "1", "SLOW_UNTIL_KEY=1"},
               {"'K:*.TXT' /FIRST", "", "SLOW_UNTIL_KEY=0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args + " with PWK_THREADS=" + c.threads);
    const auto session = start(c.args, {c.hold, "SLOW_HOLD_AFTER=1", "SLOW_LISTING_MS=500",
                                        "SLOW_LISTING_BYTES=1024", "PWK_THREADS=" + c.threads});
    ASSERT_TRUE(session->wait_for_text("K:\\A.TXT")) << session->text();
    session->send_keys({"C-c"});
    EXPECT_TRUE(session->wait_for_text("Aborted per user request.", 3000ms)) << session->text();
    EXPECT_EQ(session->text().find("slow"), std::string::npos) << session->text();
    session->send_keys({"x"});
    EXPECT_TRUE(session->wait_for_text("pwk ended")) << session->text();
  }
}

INSTANTIATE_TEST_SUITE_P(Types, SlowHostOnTerminal,
                         ::testing::Values("tmux-256color", "linux", "screen", "xterm-256color"),
                         [](const auto& info) {
                           std::string name = info.param;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

// A reading thread hangs for good in the read of hang.txt, and the walk waits for that file's
// outcome: CTRL-C still brings the aborted end screen, and the program ends without the thread.
TEST_F(SlowHost, CtrlCWhileAReadingThreadHangsEndsTheProgram) {
  fs::remove_all(tree / "slow");
  std::ofstream(tree / "hang.txt") << "FIRST";
  std::ofstream(tree / "later.txt") << "FIRST";
  for (const std::string threads : {"2", ""}) {
    SCOPED_TRACE("PWK_THREADS=" + threads);
    if (threads.empty() && processors() == 1) {
      GTEST_SKIP() << "one CPU: the default is to read in the main flow, which a hung read holds";
    }
    const auto session = start("'K:*.TXT' /FIRST", {"PWK_THREADS=" + threads});
    ASSERT_TRUE(session->wait_for_text("K:\\A.TXT")) << session->text();
    session->send_keys({"C-c"});
    EXPECT_TRUE(session->wait_for_text("Aborted per user request.")) << session->text();
    EXPECT_EQ(session->text().find("later.txt"), std::string::npos) << session->text();
    session->send_keys({"x"});
    EXPECT_TRUE(session->wait_for_text("pwk ended")) << session->text();
  }
}

// Drive A: over a FAT16 image, slow.img, whose A.TXT, which holds FIRST, stands in its first
// cluster, before the folder LATER and its eight files, each holding FIRST (nine hits, no pause):
// every read behind A.TXT waits as long as the test says. Or, in a collection, drive A: over the
// folder that holds the image, searched with --images.
class SlowImage : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    if (const std::string missing = missing_image_tools(); !missing.empty()) {
      GTEST_SKIP() << "the image tools are not installed (" << missing << ")";
    }
    fs::create_directory(scratch / "collection");
    image = (scratch / "collection" / "slow.img").string();
    must_run({"mkfs.fat", "-C", "-F", "16", "-s", "4", image, "16384"});
    must_run({"mcopy", "-i", image, scratch.file("A.TXT", "FIRST"), "::/"});
    must_run({"mmd", "-i", image, "::/LATER"});
    for (int i = 0; i < 8; ++i) {
      const std::string name = "L" + std::to_string(i) + ".TXT";
      must_run({"mcopy", "-i", image, scratch.file(name, "FIRST, later"), "::/LATER/"});
    }
    std::string reason;
    const std::unique_ptr<FatImage> fat = open_fat_image(image, reason);
    ASSERT_TRUE(fat) << reason;
    std::vector<FatEntry> entries;
    ASSERT_EQ(fat->list(fat->root(), entries), FatError::kNone);
    ASSERT_EQ(entries.at(0).name, "A.TXT");
    const FatLayout& layout = fat->layout();
    slow_from = layout.data_offset + uint64_t{entries[0].first_cluster - 1} * layout.cluster_bytes;
  }
  // pwk with `args` on A: over the slow image, each read behind A.TXT taking `slow_ms`, at
  // `threads` reading threads ("" for the default); the pane says "pwk ended" when it is over.
  std::unique_ptr<TmuxSession> start(const std::string& args, int slow_ms,
                                     const std::string& threads) {
    TmuxOptions options;
    options.environment = {
        "PWK_DRIVE_A=" + (in_collection ? (scratch / "collection").string() : image),
        std::string("LD_PRELOAD=") + PWK_SLOW_HOST_SHIM,
        "ASAN_OPTIONS=verify_asan_link_order=0",
        "SLOW_IMAGE_MS=" + std::to_string(slow_ms),
        "SLOW_IMAGE_FROM=" + std::to_string(slow_from),
        "PWK_THREADS=" + threads};
    return std::make_unique<TmuxSession>(std::string("'") + PWK_BINARY + "' " +
                                             (in_collection ? "--images " : "") + args +
                                             "; echo pwk ended; exec sleep 600",
                                         options);
  }
  // Where the image's files stand on the screen.
  std::string image_root() const { return in_collection ? "A:\\slow.img\\" : "A:\\"; }
  ScratchFolder scratch;
  std::string image;
  uint64_t slow_from = 0;
  bool in_collection = false;
};

// Each read behind A.TXT takes 400 ms: its hit is on the screen while the rest is read, by name
// and at every thread count.
TEST_F(SlowImage, TheFirstHitShowsWhileTheRestOfTheImageIsSlowToRead) {
  struct Case {
    std::string args, threads;
  } cases[] = {{"'A:*.TXT'", "1"},
               {"'A:*.TXT' /FIRST", "1"},
               {"'A:*.TXT' /FIRST", "2"},
               {"'A:*.TXT' /FIRST", "16"},
               {"'A:*.TXT' /FIRST", ""}};
  for (const bool collection : {false, true}) {
    in_collection = collection;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.args + " with PWK_THREADS=" + c.threads + (collection ? ", --images" : ""));
      const auto session = start(c.args, 400, c.threads);
      ASSERT_TRUE(session->wait_for_text(image_root() + "A.TXT")) << session->text();
      const std::string while_slow = session->text();
      EXPECT_EQ(while_slow.find("Press any key to Exit."), std::string::npos) << while_slow;
      EXPECT_EQ(while_slow.find("LATER"), std::string::npos) << while_slow;
      EXPECT_TRUE(session->wait_for_text("Press any key to Exit.", 30000ms)) << session->text();
      EXPECT_NE(session->text().find(image_root() + "LATER\\L7.TXT"), std::string::npos)
          << session->text();
    }
  }
}

// The folder and files behind A.TXT would take 6 s to read at one thread, 1.4 s at many. CTRL-C
// typed while they are read ends the search after the read under way, at every thread count.
TEST_F(SlowImage, CtrlCWhileTheImageIsSlowToReadEndsTheSearchAtOnce) {
  for (const bool collection : {false, true}) {
    in_collection = collection;
    for (const std::string threads : {"1", "2", "16", ""}) {
      SCOPED_TRACE("PWK_THREADS=" + threads + (collection ? ", --images" : ""));
      const auto session = start("'A:*.TXT' /FIRST", 700, threads);
      ASSERT_TRUE(session->wait_for_text(image_root() + "A.TXT")) << session->text();
      session->send_keys({"C-c"});
      EXPECT_TRUE(session->wait_for_text("Aborted per user request.", 3000ms)) << session->text();
      session->send_keys({"x"});
      EXPECT_TRUE(session->wait_for_text("pwk ended")) << session->text();
    }
  }
}

}  // namespace
}  // namespace pwk::testing
