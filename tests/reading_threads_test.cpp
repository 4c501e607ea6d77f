// The keyword search with reading threads does what one thread does: the same screens, keys,
// dialogs, pauses and CTRL-C on the test DOS, the same plain output from the program on a real
// tree, and a hand-off between the walk and the threads that holds under stress (this file also
// runs under ThreadSanitizer).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/program_testing.h"
#include "platform/console/console.h"
#include "platform/console/headless_console.h"
#include "platform/dos/fake_dos.h"
#include "search/keyword_scan_testing.h"
#include "search/read_ahead.h"
#include "tests/bounded_child.h"
#include "tests/fault_tree.h"

namespace pwk {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kBlock = 32768;

// Everything a run on the headless console showed, sounded and left over.
struct RunRecord {
  int exit_code;
  std::vector<std::string> screens;  // every cell of the screen at each key read, and at the end
  std::vector<std::string> sounds;
  std::size_t keys_left;
  std::vector<std::string> opened;     // the files opened, in no particular order with threads
  std::vector<std::string> read_soon;  // the files asked to be read soon
};

std::string cells_of(const ScreenImage& screen) {
  return std::string(reinterpret_cast<const char*>(screen.cells), sizeof screen.cells);
}

// A tree with more than twenty hits (two pauses), files of several blocks with the keyword in a
// later one, files that cannot be opened or read (silently or with the dialog), and files every
// other test drops.
void build_tree(FakeDos& dos) {
  for (int i = 0; i < 14; ++i) dos.add_file("C:\\A\\HIT" + std::to_string(i) + ".TXT", "a CASH");
  dos.add_file("C:\\A\\BIG.DAT", std::string(3 * kBlock, 'x') + "cash");
  dos.add_file("C:\\A\\NONE.DAT", std::string(4 * kBlock, 'y'));
  dos.add_file("C:\\A\\GONE.TXT", "cash");
  dos.vanish_before_open("C:\\A\\GONE.TXT");
  dos.add_file("C:\\A\\LOCKED.TXT", "cash");
  dos.fail_open("C:\\A\\LOCKED.TXT", kErrorSharingViolation);
  dos.add_file("C:\\A\\READ.ERR", std::string(2 * kBlock, 'z') + "cash");
  dos.fail_read("C:\\A\\READ.ERR", 2, kErrorReadFault);
  dos.add_file("C:\\A\\RO.TXT", "cash", kArchive | kReadOnly);
  dos.add_file("C:\\A\\SHORT.TXT", "cas");
  dos.add_file("C:\\A\\SKIP.EXE", "cash");
  dos.add_file("C:\\A\\.HIDDEN", "cash", kArchive | kHidden);
  for (int i = 0; i < 12; ++i) dos.add_file("C:\\B\\C\\D" + std::to_string(i) + ".TXT", "CaSh");
  dos.add_file("C:\\B\\LATE.DAT", std::string(kBlock, ' ') + "CASH");
  dos.set_env("PWK", "EXE");
  dos.set_params("*.* /cash");
}

// `one_by_one`: the files are queued each on its own, as a volume does that cannot hand its
// directories on. `on_disk`: no file is in memory when a reading thread first reads it.
RunRecord run_with(const std::string& threads, const std::function<void(HeadlessConsole&)>& keys,
                   bool one_by_one = false, bool on_disk = false) {
  FakeDos dos;
  build_tree(dos);
  if (one_by_one) dos.queue_files_one_by_one();
  if (on_disk) dos.keep_files_on_disk();
  dos.set_env("PWK_THREADS", threads);
  dos.set_processors(16);
  HeadlessConsole console;
  keys(console);
  RunRecord run;
  run.exit_code = run_program(console, dos);
  for (const ScreenImage& screen : console.screens_at_key_reads())
    run.screens.push_back(cells_of(screen));
  run.screens.push_back(cells_of(screen_image()));
  run.sounds = console.sounds();
  run.keys_left = console.keys_left();
  // A key asked for after the script ran out ends the run from the console, in the middle of
  // whatever waited for it.
  if (!console.ran_out_of_keys()) {
    dos.wait_for_queued_files();
    EXPECT_TRUE(dos.open_files().empty()) << "threads " << threads;
  }
  run.read_soon = dos.read_soon();
  return run;
}

struct KeysCase {
  std::string label;
  std::function<void(HeadlessConsole&)> keys;
};

TEST(ReadingThreads, EveryThreadCountShowsAndDoesWhatOneThreadDoes) {
  // The keys are read in this order: the dialog of GONE.TXT, the first pause, the dialog of
  // READ.ERR, the second pause, the end screen.
  const std::vector<KeysCase> cases = {
      {"to the end", [](HeadlessConsole& c) { c.press("\r \r  "); }},
      {"CTRL-C at the second pause", [](HeadlessConsole& c) { c.press("\r \r\x03 "); }},
      {"CTRL-C at the first pause", [](HeadlessConsole& c) { c.press("\r\x03 "); }},
      // BIG.DAT, the second file, looks at the keyboard before each of its later blocks:
      // nothing waits at the first look, CTRL-C at the second.
      {"CTRL-C during a scan",
       [](HeadlessConsole& c) {
         c.no_key_yet();
         c.press(3);
         c.press(' ');
       }},
      // Keys waiting during a scan are dropped by it, and the dialog then waits for ENTER.
      {"keys dropped by a scan",
       [](HeadlessConsole& c) {
         c.no_key_yet();
         c.press("xy\r \r  ");
       }},
  };
  for (const KeysCase& c : cases) {
    SCOPED_TRACE(c.label);
    const RunRecord one = run_with("1", c.keys);
    EXPECT_EQ(one.exit_code, 0);
    struct Way {
      const char* threads;
      bool one_by_one;
      bool on_disk;
    };
    for (const Way& way : {Way{"2", false, false}, Way{"16", false, false}, Way{"2", true, false},
                           Way{"16", true, false}, Way{"2", false, true}, Way{"16", false, true}}) {
      SCOPED_TRACE(std::string("threads ") + way.threads + (way.one_by_one ? ", one by one" : "") +
                   (way.on_disk ? ", files on disk" : ""));
      const RunRecord many = run_with(way.threads, c.keys, way.one_by_one, way.on_disk);
      EXPECT_EQ(many.exit_code, one.exit_code);
      ASSERT_EQ(many.screens.size(), one.screens.size());
      for (std::size_t i = 0; i < one.screens.size(); ++i)
        EXPECT_TRUE(many.screens[i] == one.screens[i]) << "screen " << i;
      EXPECT_EQ(many.sounds, one.sounds);
      EXPECT_EQ(many.keys_left, one.keys_left);
    }
  }
}

// Where a reading thread finds a file's first block not in memory, the later files of its run
// are opened and asked to be read soon, so that their reads are in flight together: only files
// that pass every test of their name and status (never a read-only, short or excluded one), each
// once, each closed again, and none whose open fails.
TEST(ReadingThreads, FilesNotInMemoryHaveTheLaterFilesOfTheirRunReadSoon) {
  const std::vector<std::string> never = {"C:\\A\\RO.TXT", "C:\\A\\SHORT.TXT", "C:\\A\\SKIP.EXE",
                                          "C:\\A\\GONE.TXT", "C:\\A\\LOCKED.TXT"};
  for (const bool on_disk : {false, true}) {
    for (const char* threads : {"2", "16"}) {
      SCOPED_TRACE(std::string("threads ") + threads + (on_disk ? ", files on disk" : ""));
      const RunRecord run = run_with(
          threads, [](HeadlessConsole& c) { c.press("\r \r  "); }, false, on_disk);
      std::vector<std::string> soon = run.read_soon;
      std::sort(soon.begin(), soon.end());
      EXPECT_EQ(std::adjacent_find(soon.begin(), soon.end()), soon.end());
      if (!on_disk) {
        EXPECT_TRUE(soon.empty());
        continue;
      }
      EXPECT_FALSE(soon.empty());
      for (const std::string& path : soon) {
        EXPECT_EQ(std::find(never.begin(), never.end(), path), never.end()) << path;
        EXPECT_TRUE(path.starts_with("C:\\A\\") || path.starts_with("C:\\B\\")) << path;
      }
    }
  }
}

// The hand-off under stress: thousands of tiny files in folders of sizes around a run's (a
// single file, a run less one, a run, a run and one, many runs), a window of two runs, many
// threads, the outcomes taken back in their order, with each file's folder and name; files read
// by name in their folder and files queued one by one; and the search given up half-way, the
// threads stopping.
TEST(ReadingThreads, TheHandOffHoldsUnderStress) {
  const std::vector<int> folder_sizes = {1, 15, 16, 17, 1, 2, 33, 1000, 1, 16, 900, 48, 1};
  for (const bool by_name : {true, false}) {
    SCOPED_TRACE(by_name ? "read by name" : "queued one by one");
    FakeDos dos;
    if (!by_name) dos.queue_files_one_by_one();
    std::vector<std::string> expected;
    for (std::size_t d = 0; d < folder_sizes.size(); ++d) {
      for (int i = 0; i < folder_sizes[d]; ++i) {
        const std::string path = "\\D" + std::to_string(10 + d) + "\\F" + std::to_string(10000 + i);
        dos.add_file("C:" + path, (i + static_cast<int>(d)) % 7 == 0 ? "xCASHx" : "xxxxxx");
        expected.push_back(path);
      }
    }
    install_dos(&dos);
    const KeywordTables tables = keyword_tables_for("CASH");
    ScanBuffer walk_buffer;
    for (int round = 0; round < 12; ++round) {
      SCOPED_TRACE(round);
      const bool give_up = round % 4 == 3;
      ReadAhead ahead(16, 2, tables, walk_buffer);
      std::vector<std::string> taken;
      auto take = [&] {
        const ReadAhead::TakenRun* run = ahead.take_oldest([] { return true; });
        ASSERT_NE(run, nullptr);
        ASSERT_LE(run->files.size(), ReadAhead::kRunLength);
        for (const ReadAhead::FileOutcome& file : run->files) {
          const int number = std::stoi(std::string(file.name.substr(1))) - 10000;
          const int folder = std::stoi(std::string(run->directory.substr(2))) - 10;
          EXPECT_EQ(file.scan.holds, (number + folder) % 7 == 0) << file.name;
          EXPECT_EQ(file.host_path.empty(), !file.scan.holds) << file.name;
          taken.push_back(std::string(run->directory) + std::string(file.name));
        }
      };
      FoundEntry folder, entry;
      for (uint16_t d = dos.find_first("C:\\*.*", 0x32, folder); d == 0; d = find_next(folder)) {
        if (!folder.attribute(kDirectory) || folder.name == "." || folder.name == "..") continue;
        const std::string directory = "\\" + folder.name + "\\";
        for (uint16_t s = find_first_within(folder, 0x32, entry); s == 0; s = find_next(entry)) {
          if (entry.attribute(kDirectory)) continue;
          if (give_up && taken.size() > 1500) break;
          std::shared_ptr<const QueuedDirectory> queued = queued_directory(entry);
          ASSERT_EQ(queued != nullptr, by_name);
          while (!ahead.has_room(queued.get())) take();
          if (queued) {
            ahead.push(queued, directory, entry.name);
          } else {
            ahead.push(queue_for_reading(entry), directory, entry.name);
          }
        }
        ahead.publish();
        if (give_up && taken.size() > 1500) break;
      }
      while (!give_up && !ahead.empty()) take();
      ASSERT_LE(taken.size(), expected.size());
      for (std::size_t i = 0; i < taken.size(); ++i) ASSERT_EQ(taken[i], expected[i]);
      if (!give_up) {
        EXPECT_EQ(taken.size(), expected.size());
      }
    }
    install_dos(nullptr);
  }
}

// The text of the results window's row `row` (1 to 11), blanks at its end taken off.
std::string result_row(const ScreenImage& screen, int row) {
  std::string text = screen_text_at(screen, 8, 9 + row, 66);
  return text.erase(text.find_last_not_of(' ') + 1);
}

// A reading thread hangs in the middle of a long file, as on a network that hangs: the walk,
// waiting for that file's outcome, still sends the hit before it to the screen, and a CTRL-C
// typed then ends the search and the program while the thread is still inside the read.
TEST(ReadingThreads, ACtrlCEndsTheProgramWhileAThreadHangsInARead) {
  // Made before the DOS, which waits for the hung thread to let go of its file: the thread is
  // still in the hook when the program has ended.
  std::mutex mutex;
  std::condition_variable released;
  bool held = false, release = false;
  FakeDos dos;
  dos.add_file("C:\\A.TXT", "cash");
  dos.add_file("C:\\B.DAT", std::string(2 * kBlock, 'x') + "cash");
  dos.add_file("C:\\C.TXT", "cash");
  dos.set_params("*.* /cash");
  dos.set_env("PWK_THREADS", "2");
  dos.set_processors(16);
  dos.on_read([&](const std::string& path) {
    if (path != "C:\\B.DAT") return;
    std::unique_lock<std::mutex> lock(mutex);
    held = true;
    released.wait_for(lock, 20s, [&] { return release; });
    held = false;
  });
  // Types CTRL-C once the thread is held and the hit before it is on the screen.
  class TypingConsole : public HeadlessConsole {
   public:
    std::function<bool()> ready;
    bool typed = false, ctrl_c_heard = false, later_file_shown = false;
    ScreenImage while_held;
    void present(const ScreenImage& screen) override {
      for (int row = 1; row <= 25; ++row) {
        const std::string text = screen_row_text(screen, row);
        if (text.find("B.DAT") != std::string::npos || text.find("C.TXT") != std::string::npos)
          later_file_shown = true;
      }
      HeadlessConsole::present(screen);
    }
    bool take_ctrl_c() override {
      if (!typed && ready()) {
        while_held = last_presented();
        type_now(3);
        typed = true;
      }
      const bool taken = HeadlessConsole::take_ctrl_c();
      ctrl_c_heard = ctrl_c_heard || taken;
      return taken;
    }
  } console;
  console.ready = [&] {
    const std::lock_guard<std::mutex> lock(mutex);
    return held && result_row(console.last_presented(), 1) == "C:\\A.TXT";
  };
  console.no_key_yet();
  console.press("  ");
  EXPECT_EQ(run_program(console, dos), 0);
  {
    const std::lock_guard<std::mutex> lock(mutex);
    EXPECT_TRUE(held) << "the program waited for the thread";
    release = true;
    released.notify_all();
  }
  ASSERT_TRUE(console.ctrl_c_heard) << "the walk did not look at the keyboard while it waited";
  EXPECT_NE(screen_row_text(console.screens_at_key_reads().back(), 9).find("Aborted"),
            std::string::npos);
  EXPECT_EQ(result_row(console.while_held, 2), "");
  EXPECT_FALSE(console.later_file_shown);
  dos.wait_for_queued_files();
  EXPECT_TRUE(dos.open_files().empty());
}

// A CTRL-C at an entry, typed once the files queued before it are read but none of them is
// taken yet: they are taken, in order, before the search ends, and the aborted end screen lists
// them as one thread does, which reads them before it comes to that entry.
TEST(ReadingThreads, ACtrlCAtAnEntryTakesTheFilesReadBeforeIt) {
  auto end_screen = [](const std::string& threads) {
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    int reads_done = 0;
    FakeDos dos;
    for (int i = 1; i <= 3; ++i) dos.add_file("C:\\A\\F" + std::to_string(i) + ".TXT", "cash");
    dos.add_file("C:\\Z.TXT", "cash");
    dos.set_params("*.TXT /CASH");
    dos.set_env("PWK_THREADS", threads);
    dos.set_processors(16);
    HeadlessConsole console;
    console.no_key_yet();
    console.press(' ');
    const bool threaded = threads != "1";
    dos.on_read([&](const std::string&) {
      std::unique_lock<std::mutex> lock(mutex);
      if (threaded) released.wait_for(lock, 10s, [&] { return release; });
      ++reads_done;
    });
    dos.on_entry([&](const std::string& path) {
      if (path != "C:\\Z.TXT") return;
      {
        const std::lock_guard<std::mutex> lock(mutex);
        release = true;
        released.notify_all();
      }
      for (int waited = 0; waited < 10000; ++waited) {
        {
          const std::lock_guard<std::mutex> lock(mutex);
          if (reads_done == 3 && dos.open_files().empty()) break;
        }
        std::this_thread::sleep_for(1ms);
      }
      std::this_thread::sleep_for(50ms);  // the threads mark the files read
      console.type_now(3);
    });
    run_program(console, dos);
    return console.screens_at_key_reads().back();
  };
  const ScreenImage one = end_screen("1");
  EXPECT_EQ(result_row(one, 3), "C:\\A\\F3.TXT");
  EXPECT_EQ(result_row(one, 4), "");
  EXPECT_NE(screen_row_text(one, 9).find("Aborted"), std::string::npos);
  for (const std::string threads : {"2", "16"}) {
    SCOPED_TRACE("threads " + threads);
    EXPECT_TRUE(cells_of(end_screen(threads)) == cells_of(one));
  }
}

// Has the host let go of what it holds in memory of the regular files below `root`, written back
// first, so that a search reads them from the disk again; false when some file system keeps
// them (tmpfs holds its files only in memory).
bool drop_from_memory(const std::string& root) {
  bool dropped = true;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    std::error_code error;
    if (entry.symlink_status(error).type() != std::filesystem::file_type::regular) continue;
    const int fd = open(entry.path().c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) continue;
    fdatasync(fd);
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    // Looked at through a mapping, which reads nothing.
    const std::size_t size = entry.file_size();
    void* mapped = size == 0 ? MAP_FAILED : mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    unsigned char first_page = 0;
    if (mapped != MAP_FAILED) {
      dropped = dropped && mincore(mapped, 1, &first_page) == 0 && (first_page & 1) == 0;
      munmap(mapped, size);
    }
    close(fd);
  }
  return dropped;
}

// The program on a real tree: byte for byte the same plain output, messages and status with
// reading threads as with one thread, also when the files must be read from the disk, which has
// a run's files read soon.
TEST(ReadingThreads, PlainOutputIsTheSameAtEveryThreadCount) {
  Tree tree;
  for (int d = 0; d < 20; ++d) {
    for (int f = 0; f < 40; ++f) {
      const std::string name = "d" + std::to_string(d) + "/s" + std::to_string(f % 4) + "/f" +
                               std::to_string(f) + (f % 3 == 0 ? ".txt" : ".dat");
      tree.file(name, (d + f) % 5 == 0 ? "a NEEDLE" : "a haystack");
    }
  }
  tree.file("big.bin", std::string(5 * kBlock, 'x') + "NEEDLE");
  tree.file("ro.txt", "NEEDLE", 0444);
  tree.file(".hidden", "NEEDLE");
  tree.fifo("fifo.txt");
  tree.link("link.txt", "big.bin");
  ChildOutcome one = run_on_tree(tree, kKeyword, {"PWK_THREADS=1"});
  EXPECT_EQ(one.exit_code, 0);
  EXPECT_GT(std::count(one.out.begin(), one.out.end(), '\n'), 100);
  for (const std::string threads : {"2", "16"}) {
    SCOPED_TRACE(threads);
    ChildOutcome many = run_on_tree(tree, kKeyword, {"PWK_THREADS=" + threads});
    EXPECT_EQ(many.exit_code, one.exit_code);
    EXPECT_TRUE(many.out == one.out);
    EXPECT_EQ(many.err, one.err);
  }
  for (const std::string threads : {"2", "16"}) {
    SCOPED_TRACE(threads + " threads, the files on the disk");
    if (!drop_from_memory(tree.root())) {
      GTEST_SKIP() << "the file system of " << tree.root() << " keeps its files in memory";
    }
    ChildOutcome many = run_on_tree(tree, kKeyword, {"PWK_THREADS=" + threads});
    EXPECT_EQ(many.exit_code, one.exit_code);
    EXPECT_TRUE(many.out == one.out);
    EXPECT_EQ(many.err, one.err);
  }
}

// ... and no more than the descriptors and memory of the process leave room for.
TEST(ReadingThreads, TheirNumberComesFromPwkThreadsOrTheProcessors) {
  struct Case {
    std::string value;
    int processors, threads;
    int room = 64;
  } cases[] = {
      {"", 1, 0},      {"", 2, 2},     {"", 4, 4},       {"", 15, 14},  {"1", 15, 0},
      {"3", 1, 3},     {"16", 2, 16},  {"1000", 2, 64},  {"0", 4, 4},   {"-2", 4, 4},
      {"x", 4, 4},     {"4x", 8, 7},   {" 4", 8, 7},     {"", 200, 64}, {"", 15, 5, 5},
      {"16", 2, 3, 3}, {"", 15, 0, 1}, {"16", 15, 0, 0},
  };
  for (const Case& c : cases) {
    FakeDos dos;
    dos.set_env("PWK_THREADS", c.value);
    dos.set_processors(c.processors);
    dos.set_reading_thread_room(c.room);
    install_dos(&dos);
    EXPECT_EQ(reading_threads(), c.threads)
        << "'" << c.value << "' on " << c.processors << " with room for " << c.room;
  }
  install_dos(nullptr);
}

}  // namespace
}  // namespace pwk
