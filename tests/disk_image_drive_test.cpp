// Drives over disk images, end to end: images made at test time by mkfs.fat, mtools and sfdisk,
// searched by the real program. The names walk as mdir lists the image, the keyword search as
// the files copied in hold the keyword, on the screen (8.3 paths, the disk figures from the FAT)
// and in plain output (the names mtools takes the files out by), at one thread and the default
// thread count; a broken cluster chain, images that hold no FAT volume, partitions, and an image
// left as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/program_testing.h"
#include "platform/console/headless_console.h"
#include "platform/dos/disk/fat/fat_image.h"
#include "platform/dos/disk/image_tools_testing.h"
#include "platform/dos/host/host_dos.h"
#include "tests/bounded_child.h"
#include "tests/mdir_order.h"
#include "tests/screen_runs.h"

namespace pwk {
namespace {

namespace fs = std::filesystem;

bool holds_ignoring_case(const std::string& text, const std::string& keyword) {
  return upper_ascii(text).find(upper_ascii(keyword)) != std::string::npos;
}

std::string pseudo_random_bytes(std::size_t count, unsigned seed) {
  std::mt19937 generator(seed);
  std::string bytes(count, '\0');
  for (char& c : bytes) c = static_cast<char>('a' + generator() % 26);
  return bytes;
}

// The keyword search's rules on a file: a system file, a read-only one and one below a system
// folder is not searched, nor one shorter than the keyword.
struct TreeFile {
  std::string path;  // as copied in, "/Letters/Loan.doc"
  std::string contents;
  bool searched = true;
};

class DiskImageDrive : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string missing = missing_image_tools();
    if (!missing.empty()) {
      GTEST_SKIP() << "the image tools are not installed (" << missing
                   << "; Debian packages dosfstools, mtools, fdisk)";
    }
  }

  // A FAT16 volume of 16 MiB (clusters of 2 KiB) holding folders, long names, every
  // attribute, a label, a deleted file and a file in two runs of clusters.
  void make_image() {
    image_ = (scratch_ / "letters.img").string();
    must_run({"mkfs.fat", "-C", "-F", "16", "-s", "4", image_, "16384"});
    files_ = {
        {"/README.TXT", "Hello, DOS. No keyword here."},
        {"/Letters/Loan.doc", "The loan, paid in CASH.\r\n"},
        {"/Letters/CASH FLOW.TXT", "cash flow"},
        {"/Letters/A very long file name that goes on past forty characters.text", "long"},
        {"/Ünïcode name.txt", "Cash in code page 437"},
        {"/short.txt", "cas"},
        {"/hidden.txt", "hidden cash"},
        {"/system.sys", "system cash", false},
        {"/readonly.txt", "read-only cash", false},
        {"/Hidden dir/inside.txt", "cash inside a hidden folder"},
        {"/System dir/inside.txt", "cash inside a system folder", false},
        {"/Deep/1/2/3/leaf.txt", "cash, four folders down"},
        {"/Big/large.bin", pseudo_random_bytes(100000, 1) + "CaSh" + pseudo_random_bytes(30, 2)},
        {"/Frag/a.bin", pseudo_random_bytes(6000, 3)},
        {"/Many/ONE.TXT", "cash 1"},
        {"/Many/TWO.TXT", "cash 2"},
        {"/Many/THREE.TXT", "cash 3"},
        {"/Many/FOUR.TXT", "cash 4"},
    };
    const fs::path host = scratch_ / "tree";
    for (const TreeFile& file : files_) {
      fs::create_directories((host / file.path.substr(1)).parent_path());
      std::ofstream(host / file.path.substr(1), std::ios::binary) << file.contents;
    }
    copy_into_image(host, image_);
    must_run({"mattrib", "-i", image_, "+h", "::/hidden.txt"});
    must_run({"mattrib", "-i", image_, "+s", "::/system.sys"});
    must_run({"mattrib", "-i", image_, "+r", "::/readonly.txt"});
    must_run({"mattrib", "-i", image_, "+h", "::/Hidden dir"});
    must_run({"mattrib", "-i", image_, "+s", "::/System dir"});
    must_run({"mlabel", "-i", image_, "::PWK TEST"});
    // A file deleted, and one written into the hole it left and on behind the next file.
    must_run({"mcopy", "-i", image_, scratch_.file("gone.txt", "cash, deleted"), "::/Frag/"});
    must_run(
        {"mcopy", "-i", image_, scratch_.file("b.bin", pseudo_random_bytes(5000, 4)), "::/Frag/"});
    files_.push_back({"/Frag/b.bin", pseudo_random_bytes(5000, 4)});
    must_run({"mdel", "-i", image_, "::/Frag/gone.txt"});
    const std::string fragmented = pseudo_random_bytes(20000, 5) + "cash";
    must_run({"mcopy", "-i", image_, scratch_.file("fragmented.bin", fragmented), "::/Frag/"});
    files_.push_back({"/Frag/fragmented.bin", fragmented});
  }

  // The long paths of the files the keyword search lists, in the walk's order.
  Lines keyword_hits(const std::string& keyword) {
    Lines hits;
    for (const std::string& path : walk_order(image_, true)) {
      for (const TreeFile& file : files_) {
        if (file.path == path && file.searched && file.contents.size() >= keyword.size() &&
            holds_ignoring_case(file.contents, keyword)) {
          hits.push_back(path);
        }
      }
    }
    return hits;
  }

  // Each long path as plain output names it.
  Lines host_paths(const Lines& long_paths) const {
    Lines paths;
    for (const std::string& path : long_paths) paths.push_back(image_ + "::" + path);
    return paths;
  }

  ScratchFolder scratch_;
  std::string image_;
  std::vector<TreeFile> files_;
};

// Drive A: over `mapping`, at `threads` reading threads ("" for the default).
std::vector<std::string> drive_env(const std::string& mapping, const std::string& threads = "") {
  std::vector<std::string> env = {"PWK_DRIVE_A=" + mapping};
  if (!threads.empty()) env.push_back("PWK_THREADS=" + threads);
  return env;
}

TEST_F(DiskImageDrive, NamesWalkListsEveryFileAsMdirDoes) {
  make_image();
  ChildOutcome outcome = run_pwk({"-0", "A:*.*"}, drive_env(image_));
  ASSERT_FALSE(outcome.timed_out);
  EXPECT_EQ(outcome.exit_code, 0) << describe(outcome);
  const Lines expected = host_paths(walk_order(image_, true));
  EXPECT_EQ(lines_of(outcome.out, '\0'), expected);
  // Nothing of the label or of the deleted file, hidden and system files included.
  EXPECT_EQ(expected.size(), files_.size());
  for (const std::string& path : lines_of(outcome.out, '\0')) {
    EXPECT_EQ(path.find("gone"), std::string::npos);
    EXPECT_EQ(path.find("PWK TEST"), std::string::npos);
  }
  // The mask matches the 8.3 names that DOS lists (CASHFL~1.TXT for "CASH FLOW.TXT"), not a
  // key made from the long name (CASHFLOW.TXT).
  struct Case {
    std::string pattern;
    Lines hits;
  };
  for (const Case& c : {
           Case{"A:CASHFL~1.TXT", {"/Letters/CASH FLOW.TXT"}},
           Case{"A:CASHFLOW.TXT", {}},
           Case{"A:\\LETTERS\\*.DOC", {"/Letters/Loan.doc"}},
           Case{"A:\\letters\\LOAN.*", {"/Letters/Loan.doc"}},
           Case{"A:*.SYS", {"/system.sys"}},
           Case{"A:\\HIDDEN~1\\*.*", {"/Hidden dir/inside.txt"}},
           Case{"A:\\NOSUCH\\*.*", {}},
       }) {
    SCOPED_TRACE(c.pattern);
    outcome = run_pwk({c.pattern}, drive_env(image_));
    EXPECT_EQ(lines_of(outcome.out), host_paths(c.hits)) << describe(outcome);
  }
}

// Where this machine lets a test mount the image with the kernel's own FAT driver (root, a
// loop device, a kernel with vfat): the names walk lists the files the kernel shows, by the same
// long names.
TEST_F(DiskImageDrive, NamesWalkListsWhatTheKernelsDriverShows) {
  make_image();
  std::string why_not;
  const auto view = kernel_view(image_, scratch_, why_not);
  if (!view) GTEST_SKIP() << why_not;
  Lines kernel;
  for (const auto& [path, contents] : *view) {
    if (contents) kernel.push_back(path);
  }
  const ChildOutcome outcome = run_pwk({"-0", "A:*.*"}, drive_env(image_));
  Lines listed = lines_of(outcome.out, '\0');
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, host_paths(kernel));
}

// Each path plain output gives takes the file out of the image with mcopy, as copied in.
TEST_F(DiskImageDrive, PlainOutputNamesWhatMcopyTakesOut) {
  make_image();
  const ChildOutcome outcome = run_pwk({"-0", "A:*.*"}, drive_env(image_));
  const Lines paths = lines_of(outcome.out, '\0');
  ASSERT_FALSE(paths.empty()) << describe(outcome);
  for (const std::string& path : paths) {
    const std::size_t at = path.find("::");
    ASSERT_NE(at, std::string::npos) << path;
    const std::string taken_out = must_run({"mtype", "-i", path.substr(0, at), path.substr(at)});
    const std::string long_path = path.substr(at + 2);
    const auto file = std::find_if(files_.begin(), files_.end(),
                                   [&](const TreeFile& f) { return f.path == long_path; });
    ASSERT_NE(file, files_.end()) << path;
    EXPECT_EQ(taken_out, file->contents) << path;
  }
}

TEST_F(DiskImageDrive, KeywordSearchFindsWhatTheFilesCopiedInHold) {
  make_image();
  const Lines expected = host_paths(keyword_hits("cash"));
  ASSERT_GE(expected.size(), 6u);
  for (const std::string threads : {"1", ""}) {
    SCOPED_TRACE("threads " + (threads.empty() ? std::string("default") : threads));
    const ChildOutcome outcome = run_pwk({"A:*.*", "/cash"}, drive_env(image_, threads));
    ASSERT_FALSE(outcome.timed_out);
    EXPECT_EQ(outcome.exit_code, 0) << describe(outcome);
    EXPECT_EQ(lines_of(outcome.out), expected);
    EXPECT_EQ(outcome.err, "");
  }
}

// A tree of many folders, wide and deep, with the keyword in some of their files: the keyword
// search lists the same, in the same order, at one thread, two, sixteen and the default, where
// reading threads read runs of a folder's files and list the folders ahead of the walk; also
// where a damaged folder holds two files of one name, the second alone with the keyword, which
// the threads could not tell apart by their name.
TEST_F(DiskImageDrive, KeywordSearchListsTheSameAtEveryThreadCount) {
  image_ = (scratch_ / "wide.img").string();
  must_run({"mkfs.fat", "-C", "-F", "32", "-s", "1", image_, "65536"});
  const fs::path host = scratch_ / "wide";
  files_ = {{"/DUP/ONE.TXT", "nothing here"}, {"/DUP/TWO.TXT", "cash in the second"}};
  for (int a = 0; a < 6; ++a) {
    files_.push_back({"/Folder " + std::to_string(a) + "/top.txt", a % 2 ? "cash" : "none"});
    for (int b = 0; b < 6; ++b) {
      for (int f = 0; f < 12; ++f) {
        const std::string name = "/Folder " + std::to_string(a) + "/E" + std::to_string(b) +
                                 "/file number " + std::to_string(f) + ".txt";
        files_.push_back({name, pseudo_random_bytes(100 * f, f) + ((a + b + f) % 3 ? "" : "CASH")});
      }
    }
  }
  for (const TreeFile& file : files_) {
    fs::create_directories((host / file.path.substr(1)).parent_path());
    std::ofstream(host / file.path.substr(1), std::ios::binary) << file.contents;
  }
  copy_into_image(host, image_);
  const Lines without_damage = host_paths(keyword_hits("cash"));
  // TWO.TXT named ONE.TXT as well.
  const std::string bytes = file_bytes(image_);
  const std::size_t two = bytes.find("TWO     TXT");
  ASSERT_NE(two, std::string::npos);
  put_bytes(image_, two, "ONE     TXT");
  Lines expected;
  for (const std::string& path : without_damage) {
    expected.push_back(path.ends_with("/DUP/TWO.TXT") ? image_ + "::/DUP/ONE.TXT" : path);
  }
  ASSERT_GE(expected.size(), 100u);
  for (const std::string threads : {"1", "2", "16", ""}) {
    SCOPED_TRACE("threads " + (threads.empty() ? std::string("default") : threads));
    const ChildOutcome outcome = run_pwk({"A:*.*", "/cash"}, drive_env(image_, threads));
    ASSERT_FALSE(outcome.timed_out);
    EXPECT_EQ(outcome.exit_code, 0) << describe(outcome);
    EXPECT_EQ(lines_of(outcome.out), expected);
    EXPECT_EQ(outcome.err, "");
  }
}

// On the screen the DOS path in 8.3 names, as DOS shows it, and the disk figures from the FAT:
// the first ten hits at the first pause, at one thread and the default thread count.
TEST_F(DiskImageDrive, ScreenShowsTheDosPathsAndTheFiguresOfTheFat) {
  make_image();
  const Lines long_hits = keyword_hits("cash");
  const Lines long_order = walk_order(image_, true);
  const Lines dos_order = walk_order(image_, false);
  ASSERT_EQ(long_order.size(), dos_order.size());
  Lines dos_hits;
  for (std::size_t i = 0; i < long_order.size(); ++i) {
    if (std::find(long_hits.begin(), long_hits.end(), long_order[i]) != long_hits.end()) {
      dos_hits.push_back("A:" + dos_order[i]);
    }
  }
  ASSERT_GT(dos_hits.size(), 10u);
  dos_hits.resize(10);
  std::string reason;
  const std::unique_ptr<FatImage> fat = open_fat_image(image_, reason);
  ASSERT_TRUE(fat) << reason;
  EXPECT_GT(fat->disk_free(), 0);
  for (const std::string threads : {"1", ""}) {
    SCOPED_TRACE("threads " + (threads.empty() ? std::string("default") : threads));
    const ScreenRun run = run_on_screen(drive_env(image_, threads), {"A:*.*", "/cash"}, "\x03");
    ASSERT_FALSE(run.outcome.timed_out);
    ASSERT_EQ(run.outcome.exit_code, 0) << describe(run.outcome);
    ASSERT_GE(run.screens.size(), 1u);
    const Lines& at_pause = run.screens.front();
    Lines shown = result_lines(at_pause);
    ASSERT_EQ(shown.size(), 11u) << run.outcome.out;
    EXPECT_EQ(shown.back(), "Hit the space bar to continue or CTRL-C to exit.");
    shown.pop_back();
    EXPECT_EQ(shown, dos_hits);
    EXPECT_EQ(number_after(at_pause, "Disk free = "), fat->disk_free());
    EXPECT_EQ(number_after(at_pause, "Disk size = "), fat->disk_size());
    EXPECT_TRUE(screen_holds(at_pause, "Drive     = A:"));
  }
  // The names walk: every file, in the order mdir gives, the first ten at the first pause.
  const ScreenRun names = run_on_screen(drive_env(image_), {"A:*.*"}, "\x03");
  ASSERT_FALSE(names.outcome.timed_out);
  ASSERT_GE(names.screens.size(), 1u) << describe(names.outcome);
  Lines first_ten(dos_order.begin(), dos_order.begin() + 10);
  for (std::string& line : first_ten) line = "A:" + line;
  Lines shown = result_lines(names.screens.front());
  ASSERT_EQ(shown.size(), 11u);
  shown.pop_back();
  EXPECT_EQ(shown, first_ten);
}

// A small FAT16 volume for damages: BEFORE.TXT, BROKEN.TXT (three clusters, the keyword in the
// last), SUB\INSIDE.TXT and AFTER.TXT, in this order, each holding the keyword.
class DamagedImage : public DiskImageDrive {
 protected:
  void SetUp() override {
    DiskImageDrive::SetUp();
    if (IsSkipped()) return;
    image_ = (scratch_ / "damaged.img").string();
    must_run({"mkfs.fat", "-C", "-F", "16", "-s", "4", image_, "16384"});
    must_run({"mcopy", "-i", image_, scratch_.file("BEFORE.TXT", "cash before"), "::/"});
    must_run({"mcopy", "-i", image_,
              scratch_.file("BROKEN.TXT", pseudo_random_bytes(6000, 1) + "cash"), "::/"});
    must_run({"mmd", "-i", image_, "::/SUB"});
    must_run({"mcopy", "-i", image_, scratch_.file("INSIDE.TXT", "cash inside"), "::/SUB/"});
    must_run({"mcopy", "-i", image_, scratch_.file("AFTER.TXT", "cash after"), "::/"});
    std::string reason;
    const std::unique_ptr<FatImage> fat = open_fat_image(image_, reason);
    ASSERT_TRUE(fat) << reason;
    layout_ = fat->layout();
    std::vector<FatEntry> entries;
    ASSERT_EQ(fat->list(fat->root(), entries), FatError::kNone);
    for (const FatEntry& entry : entries) clusters_[entry.name] = entry.first_cluster;
    ASSERT_EQ(clusters_.count("BROKEN.TXT"), 1u);
  }

  // Where the root directory's entry named `name` (11 bytes, blank-padded) stands.
  uint64_t root_entry(const std::string& name) const {
    const std::string root =
        file_bytes(image_).substr(layout_.root_offset, std::size_t{layout_.root_entries} * 32);
    for (std::size_t at = 0; at < root.size(); at += 32) {
      if (root.compare(at, 11, name) == 0) return layout_.root_offset + at;
    }
    throw std::runtime_error("no entry " + name);
  }
  void set_link(uint32_t cluster, uint16_t value) const {
    const char bytes[2] = {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
    put_bytes(image_, layout_.fat_offset + 2 * uint64_t{cluster}, std::string_view(bytes, 2));
  }

  FatLayout layout_{};
  std::map<std::string, uint32_t> clusters_;
};

// A broken chain is the critical-file dialog's case, naming the file; the walk goes on. A
// directory that cannot be entered is passed over in silence, as DOS passes over what it cannot
// read.
TEST_F(DamagedImage, BrokenChainIsToldAndTheWalkGoesOn) {
  struct Damage {
    std::string label;
    std::function<void()> make;
    Lines hits;
    std::string told;  // the file the critical-file dialog names; "" for none
  };
  const Lines all = {"/BEFORE.TXT", "/SUB/INSIDE.TXT", "/AFTER.TXT"};
  const Lines without_sub = {"/BEFORE.TXT", "/BROKEN.TXT", "/AFTER.TXT"};
  const uint32_t broken = clusters_["BROKEN.TXT"];
  const std::string pristine = file_bytes(image_);
  for (const Damage& damage : std::vector<Damage>{
           {"chain leads to a free cluster", [&] { set_link(broken, 0); }, all, "BROKEN.TXT"},
           {"chain loops", [&] { set_link(broken + 1, static_cast<uint16_t>(broken)); }, all,
            "BROKEN.TXT"},
           {"chain leads past the last cluster", [&] { set_link(broken, 0xFFEE); }, all,
            "BROKEN.TXT"},
           {"size larger than its chain",
            [&] {
              put_bytes(image_, root_entry("BROKEN  TXT") + 28, std::string("\x00\x00\x01\x00", 4));
            },
            all, "BROKEN.TXT"},
           {"image cut short in the last file",
            [&] {
              fs::resize_file(image_, layout_.data_offset + uint64_t{clusters_["AFTER.TXT"] - 2} *
                                                                layout_.cluster_bytes);
            },
            {"/BEFORE.TXT", "/BROKEN.TXT", "/SUB/INSIDE.TXT"},
            "AFTER.TXT"},
           {"directory whose dots follow its file",
            [&] {
              const uint64_t sub =
                  layout_.data_offset + uint64_t{clusters_["SUB"] - 2} * layout_.cluster_bytes;
              const std::string entries = file_bytes(image_).substr(sub, 96);
              put_bytes(image_, sub, entries.substr(64, 32) + entries.substr(0, 64));
              ASSERT_NE(must_run({"mdir", "-i", image_, "::/SUB"}).find("INSIDE   TXT"),
                        std::string::npos);
            },
            {"/BEFORE.TXT", "/BROKEN.TXT", "/SUB/INSIDE.TXT", "/AFTER.TXT"},
            ""},
           {"directory that is the root",
            [&] { put_bytes(image_, root_entry("SUB        ") + 26, std::string(2, '\0')); },
            without_sub, ""},
           {"directory whose cluster is a file's",
            [&] {
              const char cluster[2] = {static_cast<char>(clusters_["AFTER.TXT"] & 0xFF),
                                       static_cast<char>(clusters_["AFTER.TXT"] >> 8)};
              put_bytes(image_, root_entry("SUB        ") + 26, std::string_view(cluster, 2));
            },
            without_sub, ""},
       }) {
    for (const std::string threads : {"1", ""}) {
      SCOPED_TRACE(damage.label + ", threads " + (threads.empty() ? "default" : threads));
      put_bytes(image_, 0, pristine);
      damage.make();
      const ChildOutcome outcome = run_pwk({"A:*.*", "/cash"}, drive_env(image_, threads));
      ASSERT_FALSE(outcome.timed_out);
      EXPECT_EQ(outcome.exit_code, 0) << describe(outcome);
      EXPECT_EQ(lines_of(outcome.out), host_paths(damage.hits));
      if (!damage.told.empty()) {
        const std::string told = "pwk: The file " + image_ + "::/" + damage.told +
                                 " on drive A: is critically corrupted and cannot be read.";
        EXPECT_NE(outcome.err.find(told), std::string::npos) << outcome.err;
        EXPECT_EQ(lines_of(outcome.err).size(), 1u) << outcome.err;
      } else {
        EXPECT_EQ(outcome.err, "");
      }
    }
  }
}

TEST_F(DamagedImage, BrokenChainShowsTheCriticalFileDialogOnTheScreen) {
  set_link(clusters_["BROKEN.TXT"], 0);
  const ScreenRun run = run_on_screen(drive_env(image_), {"A:*.*", "/cash"}, "\r");
  ASSERT_FALSE(run.outcome.timed_out);
  ASSERT_EQ(run.outcome.exit_code, 0) << describe(run.outcome);
  ASSERT_EQ(run.screens.size(), 2u) << run.outcome.out;
  // The dialog, waiting for ENTER, with the 8.3 name as DOS shows it.
  EXPECT_TRUE(screen_holds(run.screens[0], "The file BROKEN.TXT on drive A: is critically"));
  EXPECT_TRUE(screen_holds(run.screens[0], "corrupted and cannot be read."));
  // After ENTER the listing goes on from the window's top row.
  EXPECT_EQ(result_lines(run.screens[1]).front(), "A:\\SUB\\INSIDE.TXT");
  EXPECT_TRUE(screen_holds(run.screens[1], "A:\\AFTER.TXT"));
}

// Names that other tools write: an extension of NULs after a blank (as mtools writes some) is
// padding, so that the name is NAME for the mask and for mtools; a long name holding a C1
// control, which some terminals take as the start of a sequence, gives way to the 8.3 name.
TEST_F(DiskImageDrive, NamesOtherToolsWriteAreNamedAsMtoolsTakesThemBack) {
  image_ = (scratch_ / "names.img").string();
  must_run({"mkfs.fat", "-C", "-F", "12", image_, "1440"});
  const std::string csi_name =
      "a\xC2\x9B"
      "2J.txt";
  must_run({"mcopy", "-i", image_, scratch_.file("NAME", "cash, padded"),
            scratch_.file(csi_name, "cash, CSI"), "::/"});
  std::string reason;
  const std::unique_ptr<FatImage> fat = open_fat_image(image_, reason);
  ASSERT_TRUE(fat) << reason;
  const std::string root =
      file_bytes(image_).substr(fat->layout().root_offset, fat->layout().root_entries * 32);
  std::size_t entry = 0;
  while (entry < root.size() && root.compare(entry, 11, "NAME       ") != 0) entry += 32;
  ASSERT_LT(entry, root.size());
  put_bytes(image_, fat->layout().root_offset + entry + 8, std::string(" \0\0", 3));
  for (const std::string threads : {"1", ""}) {
    SCOPED_TRACE("threads " + (threads.empty() ? std::string("default") : threads));
    const ChildOutcome outcome = run_pwk({"-0", "A:*.*", "/cash"}, drive_env(image_, threads));
    EXPECT_EQ(outcome.exit_code, 0) << describe(outcome);
    const Lines paths = lines_of(outcome.out, '\0');
    ASSERT_EQ(paths.size(), 2u) << outcome.out;
    EXPECT_EQ(outcome.out.find("\xC2\x9B"), std::string::npos);
    EXPECT_EQ(outcome.out.find('\x9B'), std::string::npos);
    const Lines contents = {"cash, padded", "cash, CSI"};
    for (std::size_t i = 0; i < paths.size(); ++i) {
      const std::size_t at = paths[i].find("::");
      ASSERT_NE(at, std::string::npos) << paths[i];
      EXPECT_EQ(must_run({"mtype", "-i", image_, paths[i].substr(at)}), contents[i]) << paths[i];
    }
    EXPECT_EQ(paths[0], image_ + "::/NAME");
  }
  EXPECT_EQ(lines_of(run_pwk({"A:NAME."}, drive_env(image_)).out), Lines{image_ + "::/NAME"});
}

// What holds no FAT volume where the mapping points is a drive not ready, the reason in plain
// output on standard error.
TEST_F(DiskImageDrive, ImagesWithoutFatVolumeAreNotReady) {
  const std::string zeros = scratch_.file("zeros.img", std::string(1 << 20, '\0'));
  const std::string text = scratch_.file("notes.img", "not a disk");
  const std::string table = (scratch_ / "disk.img").string();
  std::ofstream(table).close();
  fs::resize_file(table, 8 << 20);
  must_run({"sfdisk", "-q", table}, "label: dos\nstart=2048, type=6\n");
  const std::string ext4 = (scratch_ / "linux.img").string();
  std::ofstream(ext4).close();
  fs::resize_file(ext4, 4 << 20);
  must_run({"mke2fs", "-q", "-F", "-t", "ext4", ext4});
  struct Case {
    std::string mapping, reason;
  };
  for (const Case& c : {
           Case{zeros, "holds neither a FAT boot sector nor a partition table"},
           Case{ext4, "it holds an ext4 volume, not a FAT one"},
           Case{text, "shorter than a sector"},
           Case{table, "is no FAT volume"},
           Case{table + "@3", "has no partition 3 (it has 1)"},
       }) {
    SCOPED_TRACE(c.mapping);
    const ChildOutcome outcome = run_pwk({"A:*.*"}, drive_env(c.mapping));
    EXPECT_EQ(outcome.exit_code, 2) << describe(outcome);
    EXPECT_EQ(outcome.out, "");
    EXPECT_TRUE(outcome.err.starts_with("pwk: Media not ready.")) << outcome.err;
    EXPECT_NE(outcome.err.find("The disk image " + c.mapping +
                               " that drive A: stands for cannot "
                               "be searched: "),
              std::string::npos)
        << outcome.err;
    EXPECT_NE(outcome.err.find(c.reason), std::string::npos) << outcome.err;
  }
  const ScreenRun run = run_on_screen(drive_env(zeros), {"A:*.*"}, "");
  ASSERT_FALSE(run.outcome.timed_out);
  EXPECT_TRUE(screen_holds(run.last, "Media not ready.")) << run.outcome.out;
  EXPECT_TRUE(screen_holds(run.last, "The drive specified was not ready to be read."));
}

// Nothing is written to the image, nor its times touched, whatever the search: names, keyword
// at one thread and at the default thread count, and a damaged chain.
TEST_F(DamagedImage, ImageIsLeftAsItWas) {
  set_link(clusters_["BROKEN.TXT"], 0);
  const std::string bytes = file_bytes(image_);
  // An access time older than the change, which a read moves on a relatime mount too.
  struct stat before {};
  ASSERT_EQ(stat(image_.c_str(), &before), 0);
  const timespec times[2] = {{before.st_mtim.tv_sec - 100, 0}, {UTIME_OMIT, UTIME_OMIT}};
  ASSERT_EQ(utimensat(AT_FDCWD, image_.c_str(), times, 0), 0);
  ASSERT_EQ(stat(image_.c_str(), &before), 0);
  for (const Lines& args : {Lines{"A:*.*"}, Lines{"A:*.*", "/cash"}}) {
    for (const std::string threads : {"1", ""}) {
      ASSERT_FALSE(run_pwk(args, drive_env(image_, threads)).timed_out);
    }
  }
  struct stat after {};
  ASSERT_EQ(stat(image_.c_str(), &after), 0);
  EXPECT_EQ(file_bytes(image_), bytes);
  auto same_time = [](const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
  };
  EXPECT_TRUE(same_time(before.st_mtim, after.st_mtim));
  EXPECT_TRUE(same_time(before.st_ctim, after.st_ctim));
  // The access time too, which its owner (and root) may keep.
  EXPECT_TRUE(same_time(before.st_atim, after.st_atim));
}

// Two sibling directories whose entries name the same two children, level after level, as a
// damaged FAT may have them: each directory is entered from one directory only, the one the walk
// entered it from first, so that the walk visits each once where it would visit 2^22 paths.
TEST_F(DiskImageDrive, DirectoriesThatTwoDirectoriesListAreEnteredOnce) {
  constexpr int kDepth = 22;
  image_ = (scratch_ / "twice.img").string();
  must_run({"mkfs.fat", "-C", "-F", "12", image_, "1440"});
  // Xk holds X(k+1), Y(k+1) and F.TXT; Yk is made a copy of Xk but for its "." entry.
  std::string prefix;
  for (int k = 1; k <= kDepth; ++k) {
    const std::string level = std::to_string(k);
    must_run({"mmd", "-i", image_, "::" + prefix + "/X" + level, "::" + prefix + "/Y" + level});
    prefix += "/X" + level;
  }
  for (std::string at = prefix; !at.empty(); at = at.substr(0, at.rfind('/'))) {
    must_run({"mcopy", "-i", image_, scratch_.file("F.TXT", "cash"), "::" + at + "/"});
  }
  std::string reason;
  const std::unique_ptr<FatImage> fat = open_fat_image(image_, reason);
  ASSERT_TRUE(fat) << reason;
  const FatLayout layout = fat->layout();
  const auto cluster_offset = [&](uint32_t cluster) {
    return layout.data_offset + uint64_t{cluster - 2} * layout.cluster_bytes;
  };
  std::vector<FatEntry> entries;
  FatDirectory directory = fat->root();
  for (int k = 1; k <= kDepth; ++k) {
    ASSERT_EQ(fat->list(directory, entries), FatError::kNone);
    const auto named = [&](const std::string& name) {
      const auto at = std::find_if(entries.begin(), entries.end(),
                                   [&](const FatEntry& e) { return e.name == name; });
      if (at == entries.end()) throw std::runtime_error("no " + name);
      return *at;
    };
    const FatEntry x = named("X" + std::to_string(k)), y = named("Y" + std::to_string(k));
    std::string copy = file_bytes(image_).substr(cluster_offset(x.first_cluster),
                                                 layout.cluster_bytes);
    copy[26] = static_cast<char>(y.first_cluster & 0xFF);
    copy[27] = static_cast<char>(y.first_cluster >> 8);
    put_bytes(image_, cluster_offset(y.first_cluster), copy);
    FatDirectory child;
    ASSERT_EQ(fat->enter(directory, x, child), FatError::kNone);
    directory = child;
  }
  // The walk of Xk: that of X(k+1), the file of the copy Y(k+1), its own file.
  std::function<Lines(int, const std::string&)> walk = [&](int k, const std::string& at) {
    const std::string here = at + "/X" + std::to_string(k);
    Lines files;
    if (k < kDepth) {
      files = walk(k + 1, here);
      files.push_back(here + "/Y" + std::to_string(k + 1) + "/F.TXT");
    }
    files.push_back(here + "/F.TXT");
    return files;
  };
  Lines expected = walk(1, "");
  expected.push_back("/Y1/F.TXT");
  for (const Lines& args : {Lines{"A:*.*"}, Lines{"A:*.*", "/cash"}}) {
    for (const std::string threads : {"1", ""}) {
      SCOPED_TRACE(args.size() == 1 ? "names" : "keyword, threads " + threads);
      const ChildOutcome outcome = run_pwk(args, drive_env(image_, threads));
      ASSERT_FALSE(outcome.timed_out);
      EXPECT_EQ(outcome.exit_code, 0) << describe(outcome);
      EXPECT_EQ(lines_of(outcome.out), host_paths(expected));
      if (args.size() == 1) break;
    }
  }
}

// A partitioned disk: the first FAT partition without a number, partition N with "@N", each
// named for mtools by its first byte.
TEST_F(DiskImageDrive, PartitionIsChosenByTheMapping) {
  const std::string disk = (scratch_ / "pc.img").string();
  std::ofstream(disk).close();
  fs::resize_file(disk, 40 << 20);
  must_run({"sfdisk", "-q", disk},
           "label: dos\nstart=2048, size=8M, type=83\nsize=12M, type=6\nsize=12M, type=1\n");
  std::map<int, uint64_t> first_byte;
  for (const std::string& text : lines_of(must_run({"sfdisk", "-d", disk}))) {
    int number = 0;
    unsigned long long start = 0;
    const std::size_t at = text.find("img");
    if (at != std::string::npos &&
        std::sscanf(text.c_str() + at, "img%d : start= %llu", &number, &start) == 2) {
      first_byte[number] = start * 512;
    }
  }
  ASSERT_EQ(first_byte.size(), 3u);
  for (const auto& [number, fat] : {std::pair{2, "16"}, std::pair{3, "12"}}) {
    must_run({"mkfs.fat", "--offset=" + std::to_string(first_byte[number] / 512), "-F", fat, disk,
              std::to_string(12 * 1024)});
    const std::string at = disk + "@@" + std::to_string(first_byte[number]);
    must_run({"mcopy", "-i", at,
              scratch_.file("P.TXT", "cash in partition " + std::to_string(number)),
              "::/Partition " + std::to_string(number) + ".txt"});
  }
  struct Case {
    std::string mapping;
    int partition;
  };
  for (const Case& c : {Case{disk, 2}, Case{disk + "@2", 2}, Case{disk + "@3", 3}}) {
    SCOPED_TRACE(c.mapping);
    const ChildOutcome outcome = run_pwk({"A:*.*", "/cash"}, drive_env(c.mapping));
    const std::string number = std::to_string(c.partition);
    const std::string at = disk + "@@" + std::to_string(first_byte[c.partition]);
    ASSERT_EQ(lines_of(outcome.out), Lines{at + "::/Partition " + number + ".txt"})
        << describe(outcome);
    EXPECT_EQ(must_run({"mtype", "-i", at, "::/Partition " + number + ".txt"}),
              "cash in partition " + number);
  }
}

}  // namespace
}  // namespace pwk
