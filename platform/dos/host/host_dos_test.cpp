// The host DOS services where a real file system can do what the double cannot: links, entries
// that change between the listing and their use, deep trees with few descriptors, reads that
// come back short, denied entries, access times and pseudo file systems. What both
// implementations share is tested in platform/dos_test.cpp.
#include "platform/dos/host/host_dos.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include "platform/dos/beneath_open.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/dos_testing.h"

namespace pwk {
namespace {

namespace fs = std::filesystem;

// An environment and argument list for open_host_dos.
struct Process {
  std::vector<std::string> texts;
  std::vector<char*> pointers;
  char** list(std::vector<std::string> items) {
    texts = std::move(items);
    pointers.clear();
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers.data();
  }
};

// Runs `body` in a child process and gives its exit code; 100 when it was killed.
int in_child(const std::function<int()>& body) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) _exit(body());
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

int open_descriptors() {
  return static_cast<int>(
      std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

// A temporary folder as drive T:, with a folder beside it that lies outside the drive.
class HostDosTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base = fs::temp_directory_path() / ("pwk_host_" + std::to_string(getpid()));
    fs::remove_all(base);
    root = base / "drive";
    outside = base / "outside";
    fs::create_directories(root);
    fs::create_directories(outside);
    write(outside / "secret.txt", "outside the drive");
    dos = start({"PWK_DRIVE_T=" + root.string()});
  }
  void TearDown() override {
    install_dos(nullptr);
    dos.reset();
    use_component_walk(false);
    fs::remove_all(base);
  }
  static void write(const fs::path& path, std::string_view text) { std::ofstream(path) << text; }
  std::unique_ptr<DosServices> start(std::vector<std::string> env,
                                     std::vector<std::string> args = {"pwk"}) {
    char** argv = arguments.list(std::move(args));
    auto services = open_host_dos(static_cast<int>(arguments.texts.size()), argv,
                                  environment.list(std::move(env)));
    install_dos(services.get());
    return services;
  }
  // The entry `name` in the search of `path`.
  bool find_named(std::string_view path, std::string_view name, FoundEntry& entry) {
    for (uint16_t s = dos->find_first(path, 0x37, entry); s == 0; s = find_next(entry)) {
      if (entry.name == name) return true;
    }
    return false;
  }
  std::string contents(const FoundEntry& entry) {
    const int handle = open_for_reading(entry);
    if (handle < 0) return "error " + std::to_string(dos->file_status());
    uint8_t text[64];
    const uint32_t n = dos->read_block(handle, text, sizeof text);
    dos->close_file(handle);
    return std::string(reinterpret_cast<char*>(text), n);
  }

  // The file `name` of `dir` as a reading thread reads it, from the calling thread.
  static std::string queued_contents(const QueuedDirectory& dir, std::string_view name) {
    struct Reader : QueuedFileReader {
      std::string got;
      void read(QueuedFile& file) override {
        uint8_t attribute = 0;
        int64_t size = 0;
        uint16_t error = file.status(attribute, size);
        if (error == 0) error = file.open();
        uint8_t text[64];
        const uint32_t n = error == 0 ? file.read_block(text, sizeof text, error) : 0;
        got = error != 0 ? "error " + std::to_string(error)
                         : std::string(reinterpret_cast<char*>(text), n);
      }
    } reader;
    dir.read_file(name, reader);
    return reader.got;
  }

  fs::path base, root, outside;
  Process environment, arguments;
  std::unique_ptr<DosServices> dos;
};

// Each case runs with openat2 and with the walk one component at a time, which kernels
// without openat2 take.
class BeneathTheRoot : public HostDosTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    HostDosTest::SetUp();
    use_component_walk(GetParam());
  }
};

INSTANTIATE_TEST_SUITE_P(Resolutions, BeneathTheRoot, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "ComponentWalk" : "Openat2";
                         });

// A typed path may pass through links that stay within the drive; a link that leads out of it,
// or one whose target is absolute, makes the path not found. The absolute targets are also
// there inside the drive as relative paths, so that one taken as relative would be found.
TEST_P(BeneathTheRoot, TypedPathsPassOnlyThroughLinksThatStayInside) {
  fs::create_directories(root / "real" / "inner");
  write(root / "real" / "inner" / "file.txt", "inside");
  fs::create_directory_symlink("real", root / "same");
  fs::create_directory_symlink("real/inner/../inner", root / "winding");
  fs::create_directory_symlink("../outside", root / "out");
  fs::create_directory_symlink("real/../../outside", root / "out_by_dots");
  fs::create_directory_symlink(outside, root / "absolute_out");
  fs::create_directory_symlink(root / "real", root / "absolute_in");
  fs::create_directories(root / outside.relative_path());
  fs::create_directories(root / (root / "real").relative_path());
  fs::create_directory_symlink("loop_b", root / "loop_a");
  fs::create_directory_symlink("loop_a", root / "loop_b");
  struct Case {
    const char* path;
    uint16_t status;
  } cases[] = {
      {"T:\\SAME\\INNER\\*.*", 0},
      {"T:\\WINDING\\*.*", 0},
      {"T:\\OUT\\*.*", kErrorPathNotFound},
      {"T:\\OUT_BY_DOTS\\*.*", kErrorPathNotFound},
      {"T:\\ABSOLUTE_OUT\\*.*", kErrorPathNotFound},
      {"T:\\ABSOLUTE_IN\\*.*", kErrorPathNotFound},
      {"T:\\LOOP_A\\*.*", kErrorPathNotFound},
  };
  for (const Case& c : cases) {
    FoundEntry entry;
    EXPECT_EQ(dos->find_first(c.path, 0x37, entry), c.status) << c.path;
  }
  FoundEntry entry;
  ASSERT_TRUE(find_named("T:\\SAME\\INNER\\*.*", "file.txt", entry));
  EXPECT_EQ(contents(entry), "inside");
  EXPECT_EQ(host_path(entry), (root / "same/inner/file.txt").string());
  EXPECT_FALSE(dos->set_dir_on_drive("T:\\OUT"));
  EXPECT_TRUE(dos->set_dir_on_drive("T:\\SAME"));
}

// The walk itself follows no link: an entry that became a link, a FIFO or something else since
// it was listed is what it is now, and is neither searched within nor opened.
TEST_P(BeneathTheRoot, EntriesChangedAfterTheListingAreTakenAsTheyAreNow) {
  fs::create_directories(root / "dir");
  write(root / "dir" / "in.txt", "in");
  write(root / "file.txt", "cash");
  write(root / "fifo.txt", "cash");
  write(root / "gone.txt", "cash");
  fs::create_directories(root / "dir_to_file");
  std::map<std::string, FoundEntry> entries;
  FoundEntry entry;
  for (uint16_t s = dos->find_first("T:\\*.*", 0x37, entry); s == 0; s = find_next(entry)) {
    entry.attribute(kReadOnly);  // the status, as the keyword walk asks it before it opens
    entries[entry.name];
  }
  // Each entry again, on a search of its own that stands on it.
  for (auto& [name, found] : entries) ASSERT_TRUE(find_named("T:\\*.*", name, found)) << name;
  for (auto& [name, found] : entries) found.attribute(kReadOnly);
  fs::remove_all(root / "dir");
  fs::create_directory_symlink(outside, root / "dir");
  fs::remove(root / "file.txt");
  fs::create_symlink(outside / "secret.txt", root / "file.txt");
  fs::remove(root / "fifo.txt");
  ASSERT_EQ(mkfifo((root / "fifo.txt").c_str(), 0644), 0);
  fs::remove(root / "gone.txt");
  fs::remove(root / "dir_to_file");
  write(root / "dir_to_file", "now a file");

  FoundEntry below;
  EXPECT_EQ(find_first_within(entries["dir"], 0x37, below), kErrorPathNotFound);
  EXPECT_EQ(find_first_within(entries["dir_to_file"], 0x37, below), kErrorPathNotFound);
  const std::string no_longer_listed = "error " + std::to_string(kErrorNoLongerListed);
  EXPECT_EQ(contents(entries["file.txt"]), no_longer_listed);
  EXPECT_EQ(contents(entries["fifo.txt"]), no_longer_listed);
  EXPECT_EQ(contents(entries["gone.txt"]), "error 2");
}

// A folder moved out of the drive while it is listed is left: a folder of it is not entered from
// that moment on, and once a moment has passed, or at once when a folder of it could not be
// entered, nothing more of its listing is listed or opened, also when a new folder of the same
// name, with folders and files of the same names, has taken its place, which the walk never takes
// for the one it was in. Moved back, it goes on.
TEST_P(BeneathTheRoot, AFolderMovedOutOfTheDriveIsLeft) {
  fs::create_directories(root / "A" / "B");
  write(root / "A" / "f1.txt", "cash");
  write(root / "A" / "f2.txt", "cash");
  enum class Then { kLeftOut, kReplaced, kMovedBack };
  for (const Then then : {Then::kLeftOut, Then::kReplaced, Then::kMovedBack}) {
    SCOPED_TRACE(then == Then::kLeftOut    ? "out"
                 : then == Then::kReplaced ? "out, and another folder in its place"
                                           : "out and back");
    FoundEntry a, in_a, b;
    ASSERT_TRUE(find_named("T:\\*.*", "A", a));
    ASSERT_EQ(find_first_within(a, 0x37, in_a), 0);
    while (in_a.name != "B") ASSERT_EQ(find_next(in_a), 0);
    fs::rename(root / "A", outside / "A");
    write(outside / "A" / "B" / "new.txt", "made outside");
    if (then == Then::kReplaced) {
      fs::create_directories(root / "A" / "B");
      write(root / "A" / "f1.txt", "in the new folder");
      write(root / "A" / "f2.txt", "in the new folder");
    }
    if (then == Then::kMovedBack) fs::rename(outside / "A", root / "A");
    EXPECT_EQ(find_first_within(in_a, 0x37, b) == 0, then != Then::kLeftOut);
    // A folder not found at its place has the folder above it looked for at once; else a
    // moment has to pass.
    if (then != Then::kLeftOut) std::this_thread::sleep_for(std::chrono::milliseconds(30));
    std::vector<std::string> left;
    while (find_next(in_a) == 0) left.push_back(in_a.name);
    const std::vector<std::string> expected = then == Then::kMovedBack
                                                  ? std::vector<std::string>{"f1.txt", "f2.txt"}
                                                  : std::vector<std::string>{};
    EXPECT_EQ(left, expected);
    if (then == Then::kReplaced) fs::remove_all(root / "A");
    if (then != Then::kMovedBack) fs::rename(outside / "A", root / "A");
    fs::remove(root / "A" / "B" / "new.txt");
  }
  // A file the listing holds is not opened once its folder has left, also where another folder
  // with a file of that name has taken its place; nor is it by a reading thread that the folder
  // was handed on to before, whether the new folder holds the file's name or not.
  for (const bool replaced : {false, true}) {
    SCOPED_TRACE(replaced ? "another folder in its place" : "out");
    FoundEntry in_a;
    ASSERT_TRUE(find_named("T:\\A\\*.*", "f1.txt", in_a));
    const std::shared_ptr<const QueuedDirectory> queued = queued_directory(in_a);
    ASSERT_NE(queued, nullptr);
    fs::rename(root / "A", outside / "A");
    write(outside / "A" / "f1.txt", "written outside");
    if (replaced) {
      fs::create_directory(root / "A");
      write(root / "A" / "f1.txt", "in the new folder");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(contents(in_a), "error " + std::to_string(kErrorNoLongerListed));
    for (const char* name : {"f1.txt", "f2.txt"}) {
      std::string read;
      std::thread([&] { read = queued_contents(*queued, name); }).join();
      EXPECT_EQ(read, "error " + std::to_string(kErrorNoLongerListed)) << name;
    }
    if (replaced) fs::remove_all(root / "A");
    fs::rename(outside / "A", root / "A");
  }
}

// A listing made ahead of the walk is taken only for the folder the walk opens at that path:
// one of a folder still there is taken (a file made since is not in it), one of a folder put
// aside and replaced by another of the same name, also by a link to a folder outside the drive,
// is refused, and the walk lists what is there now itself.
TEST_P(BeneathTheRoot, AListingMadeAheadIsTakenOnlyForTheSameFolder) {
  write(root / "a.txt", "first");
  for (const char* folder : {"kept", "linked", "swapped"}) {
    fs::create_directories(root / folder);
    write(root / folder / "old.txt", "listed ahead");
  }
  FoundEntry top;
  ASSERT_EQ(dos->find_first("T:\\*.*", 0x32, top), 0);
  ASSERT_EQ(top.name, "a.txt");
  const std::shared_ptr<ListingAhead> ahead = list_ahead(top);
  ASSERT_NE(ahead, nullptr);
  alignas(8) char room[32768];
  int listed = 0;
  while (ahead->list_next(room, sizeof room)) ++listed;
  EXPECT_EQ(listed, 3);
  write(root / "kept" / "later.txt", "made since");
  fs::rename(root / "swapped", outside / "swapped");
  fs::create_directories(root / "swapped");
  write(root / "swapped" / "new.txt", "put in its place");
  fs::rename(root / "linked", outside / "linked");
  write(outside / "linked" / "outside.txt", "outside the drive");
  fs::create_directory_symlink(outside / "linked", root / "linked");
  std::map<std::string, std::vector<std::string>> names;
  while (find_next(top) == 0) {
    FoundEntry below;
    for (uint16_t s = find_first_within(top, 0x32, below); s == 0; s = find_next(below)) {
      if (below.name != "." && below.name != "..") names[top.name].push_back(below.name);
    }
  }
  const std::map<std::string, std::vector<std::string>> expected = {{"kept", {"old.txt"}},
                                                                    {"swapped", {"new.txt"}}};
  EXPECT_EQ(names, expected);
}

// A directory below the start of the search that gave its descriptor up takes it again only as
// the directory it was: replaced, even by a link to outside the drive, it is listed no further.
TEST_P(BeneathTheRoot, ADirectoryGivenUpIsTakenAgainOnlyAsItself) {
  // RLIMIT_NOFILE 16 leaves a few directories below the start with a descriptor.
  std::string chain = "L1";
  fs::create_directories(root / "L1");
  write(root / "L1" / "ZZ.TXT", "after the chain");
  for (int i = 2; i <= 8; ++i) {
    chain += "/L" + std::to_string(i);
    fs::create_directories(root / chain);
  }
  for (const bool through_link : {false, true}) {
    SCOPED_TRACE(through_link ? "replaced by a link" : "replaced by a folder");
    const int code = in_child([&] {
      const rlimit few{16, 16};
      if (setrlimit(RLIMIT_NOFILE, &few) != 0) return 10;
      dos = start({"PWK_DRIVE_T=" + root.string()});
      std::vector<FoundEntry> levels(1);
      if (!find_named("T:\\*.*", "L1", levels[0])) return 11;
      for (int i = 1; i <= 8; ++i) {
        levels.emplace_back();
        if (find_first_within(levels[i - 1], 0x37, levels[i]) != 0) return 12;
        while (levels[i].name != "L" + std::to_string(i + 1) && i < 8) {
          if (find_next(levels[i]) != 0) return 13;
        }
      }
      // L1 goes away, L2 with it out of reach, and another L1 takes its name.
      fs::rename(root / "L1", root / "OLD");
      fs::rename(root / "OLD" / "L2", root / "L2_MOVED");
      if (through_link) {
        fs::create_directory_symlink(outside, root / "L1");
      } else {
        fs::create_directory(root / "L1");
        write(root / "L1" / "ZZ.TXT", "another");
      }
      while (levels.size() > 2) {
        while (find_next(levels.back()) == 0) {
        }
        levels.pop_back();
      }
      // The listing of L1 still held ZZ.TXT.
      std::vector<std::string> left;
      while (find_next(levels[1]) == 0) left.push_back(levels[1].name);
      return left.empty() ? 0 : 20;
    });
    EXPECT_EQ(code, 0);
    fs::remove_all(root / "L1");
    fs::rename(root / "OLD", root / "L1");
    fs::rename(root / "L2_MOVED", root / "L1" / "L2");
  }
}

// However deep the tree, the search holds a bounded number of descriptors and finds every file.
TEST_F(HostDosTest, ADeepTreeIsSearchedWithFewDescriptors) {
  fs::path dir = root;
  for (int i = 0; i < 300; ++i) {
    dir /= "d";
    fs::create_directory(dir);
    if (i % 50 == 49) write(dir / "f.txt", "f");
  }
  const int code = in_child([&] {
    const rlimit few{32, 32};
    if (setrlimit(RLIMIT_NOFILE, &few) != 0) return 10;
    dos = start({"PWK_DRIVE_T=" + root.string()});
    // RLIMIT_NOFILE 32 leaves about a dozen directories below the start with a descriptor, half
    // of what the main flow's own leave; with the root, the start and the one that counts them,
    // however deep the tree, no more than half the limit more than before.
    const int before = open_descriptors();
    std::vector<FoundEntry> levels(1);
    int files = 0, most_open = 0;
    uint16_t status = dos->find_first("T:\\*.*", 0x37, levels[0]);
    while (!levels.empty()) {
      if (status != 0) {
        levels.pop_back();
        if (!levels.empty()) status = find_next(levels.back());
        continue;
      }
      most_open = std::max(most_open, open_descriptors() - before);
      FoundEntry& entry = levels.back();
      if (entry.name == "d") {
        FoundEntry below;
        status = find_first_within(entry, 0x37, below);
        levels.push_back(std::move(below));
        continue;
      }
      if (entry.name == "f.txt") ++files;
      status = find_next(entry);
    }
    return files == 6 && most_open <= 16 ? 0 : 20 + files;
  });
  EXPECT_EQ(code, 0);
}

// A regular file may read short before its end (network and user-space file systems do, and
// so do the kernel's own text files): a block is still read until it is full.
TEST_F(HostDosTest, ABlockIsReadFullWhenTheFileReadsShort) {
  const fs::path source = "/proc/kallsyms";
  const int probe = open(source.c_str(), O_RDONLY);
  if (probe < 0) GTEST_SKIP() << "no /proc/kallsyms to read short here";
  std::string raw(32768, '\0');
  const ssize_t first = read(probe, raw.data(), raw.size());
  close(probe);
  if (first <= 0 || first == static_cast<ssize_t>(raw.size()))
    GTEST_SKIP() << "/proc/kallsyms does not read short here";
  std::ifstream in(source);
  std::string whole(32768, '\0');
  in.read(whole.data(), static_cast<std::streamsize>(whole.size()));
  whole.resize(static_cast<std::size_t>(in.gcount()));
  if (whole.size() < 32768) GTEST_SKIP() << "/proc/kallsyms is shorter than a block here";

  dos = start({"PWK_DRIVE_P=/proc"});
  FoundEntry entry;
  ASSERT_TRUE(find_named("P:\\KALLSYMS", "kallsyms", entry));
  const int handle = open_for_reading(entry);
  ASSERT_GE(handle, 0);
  std::string block(32768, '\0');
  EXPECT_EQ(dos->read_block(handle, reinterpret_cast<uint8_t*>(block.data()), 32768), 32768u);
  dos->close_file(handle);
  EXPECT_EQ(block, whole);
}

TEST_F(HostDosTest, DeniedEntriesForAnUnprivilegedUser) {
  fs::create_directory(root / "locked");
  write(root / "locked" / "in.txt", "x");
  write(root / "secret.txt", "x");
  fs::permissions(root / "locked", fs::perms::none);
  fs::permissions(root / "secret.txt", fs::perms::none);
  fs::permissions(base, fs::perms::all);
  fs::permissions(root, fs::perms::all);
  const int code = in_child([&] {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 10;
    FoundEntry entry, below;
    if (dos->find_first("T:\\LOCKED\\*.*", 0x37, entry) != kErrorAccessDenied) return 1;
    if (!find_named("T:\\*.*", "locked", entry)) return 2;
    if (find_first_within(entry, 0x37, below) != kErrorAccessDenied) return 3;
    if (!find_named("T:\\*.*", "secret.txt", entry)) return 4;
    if (open_for_reading(entry) != -1) return 5;
    if (dos->get_extended_error() != kErrorAccessDenied) return 6;
    return 0;
  });
  // Taken away again by whoever runs the test.
  fs::permissions(root / "locked", fs::perms::owner_all);
  fs::permissions(root / "secret.txt", fs::perms::owner_all);
  EXPECT_EQ(code, 0);
}

// Sizes and contents come out the same whether the files whose status was fetched go on to be
// read or not, and no descriptor is left open once the search is over.
TEST_F(HostDosTest, StatusAndContentsAgreeWhetherFilesAreReadAfterTheirStatusOrNot) {
  fs::create_directory(root / "many");
  for (int i = 0; i < 40; ++i)
    write(root / "many" / ("f" + std::to_string(10 + i)), std::string(i, 'x'));
  listing(*dos, "T:\\*.*", 0x37);  // the drive's root stays open for the run
  const int before = open_descriptors();
  for (int every : {1, 0, 2, 1}) {
    FoundEntry entry;
    int i = 0;
    for (uint16_t s = dos->find_first("T:\\MANY\\*.*", 0x32, entry); s == 0; s = find_next(entry)) {
      if (entry.name[0] != 'f') continue;
      const int length = std::stoi(entry.name.substr(1)) - 10;
      EXPECT_EQ(entry.attribute(kReadOnly), 0) << entry.name;
      EXPECT_EQ(entry.size(), length) << entry.name;
      if (every != 0 && i++ % every == 0) {
        EXPECT_EQ(contents(entry), std::string(static_cast<std::size_t>(length), 'x'));
        EXPECT_EQ(dos->file_status(), 0);
      }
    }
    EXPECT_EQ(open_descriptors(), before) << "pass reading every " << every;
  }
}

// A file is read without touching its access time when the user owns it; a file of another
// owner, where that is not allowed, is read all the same.
TEST_F(HostDosTest, FilesOfTheUserKeepTheirAccessTimeAndOthersAreReadAllTheSame) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a file to another owner needs root";
  fs::create_directory(root / "times");
  fs::permissions(base, fs::perms::all);
  fs::permissions(root, fs::perms::all);
  fs::permissions(root / "times", fs::perms::all);
  write(root / "times" / "mine.txt", "mine");
  write(root / "times" / "theirs.txt", "theirs");
  ASSERT_EQ(chown((root / "times" / "mine.txt").c_str(), 65534, 65534), 0);
  // An access time before the change time: any read would bring it forward.
  const timespec old_access[2] = {{1000000, 0}, {0, UTIME_OMIT}};
  for (const char* name : {"mine.txt", "theirs.txt"})
    ASSERT_EQ(utimensat(AT_FDCWD, (root / "times" / name).c_str(), old_access, 0), 0);
  const int code = in_child([&] {
    if (setgid(65534) != 0 || setuid(65534) != 0) return 10;
    std::unique_ptr<DosServices> as_user = start({"PWK_DRIVE_T=" + root.string()});
    FoundEntry entry;
    std::string read;
    for (uint16_t s = find_first("T:\\TIMES\\*.*", 0x32, entry); s == 0; s = find_next(entry)) {
      if (entry.attribute(kDirectory) || entry.attribute(kReadOnly)) continue;
      const int handle = open_for_reading(entry);
      if (handle < 0) return 1;
      uint8_t text[16];
      read.append(reinterpret_cast<char*>(text), read_block(handle, text, sizeof text)) += ' ';
      close_file(handle);
    }
    return read == "mine theirs " ? 0 : 2;
  });
  EXPECT_EQ(code, 0);
  struct stat mine;
  ASSERT_EQ(stat((root / "times" / "mine.txt").c_str(), &mine), 0);
  EXPECT_EQ(mine.st_atim.tv_sec, 1000000);
}

TEST_F(HostDosTest, PseudoFileSystemMountPointsAreSystem) {
  if (!fs::exists("/proc/self")) GTEST_SKIP() << "no /proc here";
  fs::create_directory(root / "proc");  // the name of a mount point, but no mount point here
  EXPECT_EQ(listing(*dos, "T:\\proc", 0x32), std::vector<std::string>{"proc"});
  dos = start({});
  FoundEntry entry;
  ASSERT_EQ(dos->find_first("C:\\PROC", 0x37, entry), 0);
  EXPECT_EQ(entry.attribute(0xFF), kSystem | kDirectory);
  EXPECT_EQ(dos->find_first("C:\\PROC", 0x32, entry), kErrorNoMoreFiles);
  ASSERT_EQ(dos->find_first("C:\\TMP", 0x32, entry), 0);
  EXPECT_EQ(entry.attribute(0xFF), kDirectory);
}

// Without any mapping C: is the host's root; a mapping set but empty maps its letter to nothing
// and still counts, so that C: is no longer the host's root.
TEST_F(HostDosTest, MappingsAndTheHostRoot) {
  dos = start({});
  EXPECT_EQ(dos->get_current_dir().substr(0, 3), "C:\\");
  FoundEntry entry;
  ASSERT_TRUE(find_named("C:\\*.*", "tmp", entry));
  EXPECT_EQ(host_path(entry), "/tmp");
  dos = start({"PWK_DRIVE_C="});
  EXPECT_EQ(dos->get_current_dir(), "C:\\");
  EXPECT_FALSE(dos->set_dir_on_drive("C:\\"));
  EXPECT_EQ(dos->get_extended_error(), kErrorPathNotFound);
  EXPECT_EQ(dos->find_first("C:\\*.*", 0x37, entry), kErrorPathNotFound);
  EXPECT_EQ(dos->disk_size(3), -1);
}

TEST_F(HostDosTest, DeepTypedPathsHaveNoShortLimit) {
  fs::path deep = root;
  std::string dos_path = "T:";
  for (int i = 0; i < 30; ++i) {
    deep /= "directory" + std::to_string(i);
    dos_path += "\\DIRECTORY" + std::to_string(i);
  }
  fs::create_directories(deep);
  write(deep / "deep.txt", "deep");
  ASSERT_GT(dos_path.size(), 300u);
  EXPECT_EQ(listing(*dos, dos_path + "\\*.*", 0x37),
            (std::vector<std::string>{".", "..", "deep.txt"}));
  ASSERT_TRUE(dos->set_dir_on_drive(dos_path));
  dos->change_dir("T:");
  EXPECT_GT(dos->get_current_dir().size(), 300u);
}

}  // namespace
}  // namespace pwk
