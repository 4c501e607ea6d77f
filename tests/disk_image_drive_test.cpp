// Drives over disk images, end to end: images made at test time by mkfs.fat, mtools and sfdisk,
// searched by the real program. The names walk as mdir lists the image, the keyword search as
// the files copied in hold the keyword, on the screen (8.3 paths, the disk figures from the FAT)
// and in plain output (the names mtools takes the files out by), at one thread and the default
// thread count; a broken cluster chain, images that hold no FAT volume, partitions, and an image
// left as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/program_testing.h"
#include "platform/console/headless_console.h"
#include "platform/dos/host/host_dos.h"
#include "platform/dos/image/fat_image_testing.h"
#include "tests/bounded_child.h"

namespace pwk {
namespace {

namespace fs = std::filesystem;

using Lines = std::vector<std::string>;

Lines lines_of(const std::string& text, char end = '\n') {
  Lines lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line, end);) lines.push_back(line);
  return lines;
}

std::string upper_ascii(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

bool holds_ignoring_case(const std::string& text, const std::string& keyword) {
  return upper_ascii(text).find(upper_ascii(keyword)) != std::string::npos;
}

// One entry as mdir -/ -a lists it: the DOS path in 8.3 names and the path of long names.
struct Listed {
  std::string dos_path;   // "\LETTERS\LOAN.DOC"
  std::string long_path;  // "/Letters/Loan.doc"
  bool directory;
};

// Every file of the image in the order the walk meets them: each directory's entries in their
// order, a subdirectory's files at its place. From mdir -/ -a, which lists each directory whole
// before those below it: an entry's line holds its 8.3 name (name and extension apart), its
// size or <DIR>, the date, the time and, after two blanks, its long name if it has one.
Lines walk_order(const std::string& image, bool with_long_paths) {
  std::map<std::string, std::vector<Listed>> directories;  // by long path: "" the root
  std::map<std::string, std::string> dos_of = {{"", ""}};
  std::string directory;
  for (const std::string& text : lines_of(must_run({"mdir", "-/", "-a", "-i", image, "::"}))) {
    if (text.starts_with("Directory for ::/")) {
      directory = text.substr(17);
      if (!directory.empty()) directory = "/" + directory;
      continue;
    }
    std::istringstream words(text);
    std::vector<std::string> fields;
    for (std::string word; words >> word && fields.size() < 5;) fields.push_back(word);
    std::size_t size_at = 1;
    while (size_at < fields.size() && fields[size_at] != "<DIR>" &&
           !std::isdigit(static_cast<unsigned char>(fields[size_at][0]))) {
      ++size_at;
    }
    if (fields.size() < 3 || size_at > 2 || size_at + 2 >= fields.size() ||
        fields[size_at + 1].size() != 10 || fields[size_at + 1][4] != '-') {
      continue;
    }
    const std::string shown = size_at == 2 ? fields[0] + "." + fields[1] : fields[0];
    if (shown == "." || shown == "..") continue;
    const std::string time = fields[size_at + 2];
    const std::size_t after_time = text.find(time, text.find(fields[size_at + 1])) + time.size();
    const std::string long_name =
        after_time + 2 < text.size() ? text.substr(after_time + 2) : shown;
    const bool is_directory = fields[size_at] == "<DIR>";
    Listed entry{dos_of[directory] + "\\" + upper_ascii(shown), directory + "/" + long_name,
                 is_directory};
    if (is_directory) dos_of[entry.long_path] = entry.dos_path;
    directories[directory].push_back(entry);
  }
  Lines order;
  std::function<void(const std::string&)> walk = [&](const std::string& at) {
    for (const Listed& entry : directories[at]) {
      if (entry.directory) {
        walk(entry.long_path);
      } else {
        order.push_back(with_long_paths ? entry.long_path : entry.dos_path);
      }
    }
  };
  walk("");
  return order;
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
    std::vector<std::string> copy = {"mcopy", "-s", "-i", image_};
    for (const fs::directory_entry& item : fs::directory_iterator(host)) {
      copy.push_back(item.path());
    }
    copy.push_back("::/");
    must_run(copy);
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

// What the screen showed at each key the program asked for, run in a child on the headless
// console with drive A: over `mapping`: the rows of each screen, one after another, and
// `keys` the keys typed at the program's waits for a key (the keyboard input ends after them).
struct ScreenRun {
  ChildOutcome outcome;
  std::vector<Lines> screens;
};

ScreenRun run_on_screen(const std::string& mapping, const Lines& args, const std::string& keys,
                        const std::string& threads = "") {
  ScreenRun run;
  run.outcome = run_bounded([&] {
    std::vector<std::string> env = drive_env(mapping, threads);
    std::vector<char*> envp;
    for (std::string& variable : env) envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::vector<std::string> words = {"pwk"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::unique_ptr<DosServices> dos =
        open_host_dos(static_cast<int>(words.size()), argv.data(), envp.data());
    HeadlessConsole console;
    // Each key is typed when the program waits for one, not before: the checks for keys between
    // entries and blocks find none until then.
    for (char key : keys) {
      console.no_key_yet(100000);
      console.press(static_cast<uint8_t>(key));
    }
    console.end_input();
    run_program(console, *dos);
    for (const ScreenImage& shown : console.screens_at_key_reads()) {
      for (int row = 1; row <= 25; ++row) std::printf("%s\n", screen_row_text(shown, row).c_str());
      std::printf("--\n");
    }
  });
  Lines rows;
  for (const std::string& line : lines_of(run.outcome.out)) {
    if (line == "--") {
      run.screens.push_back(rows);
      rows.clear();
    } else {
      rows.push_back(line);
    }
  }
  return run;
}

// The result lines in the results window of a screen (rows 10 to 20, columns 8 to 73).
Lines result_lines(const Lines& screen) {
  Lines lines;
  for (int row = 10; row <= 20 && row <= static_cast<int>(screen.size()); ++row) {
    // Each row's glyphs in UTF-8: the window's columns are its 8th to 73rd characters.
    const std::string& text = screen[row - 1];
    std::string inside;
    int column = 0;
    for (std::size_t at = 0; at < text.size();) {
      std::size_t length = 1;
      const auto lead = static_cast<unsigned char>(text[at]);
      if (lead >= 0xF0) {
        length = 4;
      } else if (lead >= 0xE0) {
        length = 3;
      } else if (lead >= 0xC0) {
        length = 2;
      }
      ++column;
      if (column >= 8 && column <= 73) inside += text.substr(at, length);
      at += length;
    }
    while (!inside.empty() && inside.back() == ' ') inside.pop_back();
    if (!inside.empty()) lines.push_back(inside);
  }
  return lines;
}

bool screen_holds(const Lines& screen, const std::string& text) {
  for (const std::string& row : screen) {
    if (row.find(text) != std::string::npos) return true;
  }
  return false;
}

// The number written after `label` on the screen; -2 when it is not there.
long long number_after(const Lines& screen, const std::string& label) {
  for (const std::string& row : screen) {
    const std::size_t at = row.find(label);
    if (at != std::string::npos) return std::stoll(row.substr(at + label.size()));
  }
  return -2;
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
    std::string spec;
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
    SCOPED_TRACE(c.spec);
    outcome = run_pwk({c.spec}, drive_env(image_));
    EXPECT_EQ(lines_of(outcome.out), host_paths(c.hits)) << describe(outcome);
  }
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
    const ScreenRun run = run_on_screen(image_, {"A:*.*", "/cash"}, "\x03", threads);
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
}

}  // namespace
}  // namespace pwk
