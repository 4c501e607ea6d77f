// The DOS services as the program relies on them, run over both implementations, the host's and
// the test double, on the same tree: the double cannot drift from the host unnoticed.
#include "platform/dos/dos.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "platform/dos/dos_path.h"
#include "platform/dos/dos_testing.h"
#include "platform/dos/fake_dos.h"
#include "platform/dos/host/host_dos.h"

namespace pwk {
namespace {

namespace fs = std::filesystem;

// The tree both implementations serve as drive T:, in a temporary host folder; drive N: is
// mapped but not there, and the process has the parameters and environment below.
class Tree {
 public:
  // The process id and the counter give each tree a folder of its own, so test processes running
  // side by side do not meet; a leftover under the same name is removed first. The host's file
  // system must tell case apart, because "Docs" and "docs", and "X" and "x", have to exist
  // together.
  Tree() {
    static int serial = 0;
    root_ = fs::temp_directory_path() /
            ("pwk_dos_" + std::to_string(getpid()) + "_" + std::to_string(++serial));
    fs::remove_all(root_);
    fs::create_directories(root_ / "Docs");
    fs::create_directories(root_ / "docs");
    fs::create_directories(root_ / "sub" / "deeper");
    write("Docs/Report.txt", "cash flow");
    write("sub/deeper/f.txt", "x");
    write(".hidden", "h");
    write("ro.txt", "read only");
    // The write permission goes only after the text is written, as the file could not be opened
    // for writing afterwards.
    fs::permissions(root_ / "ro.txt", fs::perms::owner_read | fs::perms::group_read);
    write("X", "a file named like the folder x");
    fs::create_directory(root_ / "x");
    write("x/in_x.txt", "in x");
    // An entry that is neither a file nor a directory: searches show it with the system bit, and
    // opening it must fail with 5.
    mkfifo((root_ / "fifo").c_str(), 0644);
    // The target is relative to the link's own folder and is a readable file, so the error
    // expected on opening the link can only come from not following it.
    fs::create_symlink("Docs/Report.txt", root_ / "link");
  }
  ~Tree() { fs::remove_all(root_); }
  void write(const std::string& relative, std::string_view text) const {
    // The temporary stream closes at the end of the statement, so the text is in the file when the
    // call returns. The folder must exist already, since a stream creates none.
    std::ofstream(root_ / relative) << text;
  }
  const fs::path& root() const { return root_; }

  // Four parameters parted by uneven runs of blanks and a tab. The host implementation gets the
  // same ones as separate arguments, so both must answer alike.
  static constexpr const char* kCommandTail = "E:L*.DOC /CASH  more \tx";

 private:
  fs::path root_;
};

struct HostImplementation {
  static std::unique_ptr<DosServices> make(const Tree& tree) {
    // These vectors are static because raw pointers into them are handed to open_host_dos and must
    // still be good after this function returns. Each further call fills the same storage anew.
    static std::vector<std::string> env;
    static std::vector<char*> envp;
    env = {"PWK_DRIVE_T=" + tree.root().string(),
           "PWK_DRIVE_N=" + (tree.root() / "absent").string(), "PWK=EXE;COM", "pwkx=lower",
           "LONG=" + std::string(300, 'v')};
    envp.clear();
    // The pointers are taken only once the list is complete, since adding a string could move the
    // others. A null pointer ends the list, as in the environment and arguments a host passes to
    // main.
    for (std::string& text : env) envp.push_back(text.data());
    envp.push_back(nullptr);
    static std::vector<std::string> args;
    static std::vector<char*> argv;
    // The last argument carries a tab in front, yet parameter 4 is expected as plain "x": blanks
    // inside a host argument part parameters too.
    args = {"pwk", "E:L*.DOC", "/CASH", "more", "\tx"};
    argv.clear();
    for (std::string& text : args) argv.push_back(text.data());
    argv.push_back(nullptr);
    return open_host_dos(static_cast<int>(args.size()), argv.data(), envp.data());
  }
};

struct FakeImplementation {
  static std::unique_ptr<DosServices> make(const Tree& tree) {
    auto dos = std::make_unique<FakeDos>();
    dos->load_host_folder('T', tree.root().string());
    // Stands for what the host implementation meets in PWK_DRIVE_N, a drive mapped to a folder
    // that does not exist; both must answer 21.
    dos->add_not_ready_drive('N');
    dos->set_params(Tree::kCommandTail);
    dos->set_env("PWK", "EXE;COM");
    dos->set_env("pwkx", "lower");
    dos->set_env("LONG", std::string(300, 'v'));
    return dos;
  }
};

template <typename Implementation>
class DosServicesTest : public ::testing::Test {
 protected:
  // The tree is a member and so exists already. A test that adds files later makes a second
  // implementation, so that its result does not depend on whether the first had taken in the tree
  // before.
  void SetUp() override {
    dos = Implementation::make(tree);
    install_dos(dos.get());
  }
  // Uninstalls before the fixture's members are destroyed, so that the global pointer does not
  // outlast the object.
  void TearDown() override { install_dos(nullptr); }

  // The whole contents of the file the entry found, or "error N".
  std::string contents(const FoundEntry& entry) {
    const int handle = open_for_reading(entry);
    // Asking for the status here also clears it, which the test of opening files checks
    // afterwards.
    if (handle < 0) return "error " + std::to_string(dos->file_status());
    std::string text;
    uint8_t block[64];
    // Files longer than the 64-byte block come in several rounds; a count of 0 ends the loop.
    for (uint32_t n; (n = dos->read_block(handle, block, sizeof block)) > 0;)
      text.append(reinterpret_cast<char*>(block), n);
    dos->close_file(handle);
    return text;
  }
  // The entry `name` of the search of `path`, found by reading the search.
  bool find_named(std::string_view path, std::string_view name, FoundEntry& entry) {
    // On success the entry stays where the name was found, so the caller can open it, search
    // within it or go on with find_next. Mask 0x37 holds back only volume labels.
    for (uint16_t s = dos->find_first(path, 0x37, entry); s == 0; s = find_next(entry)) {
      if (entry.name == name) return true;
    }
    return false;
  }

  // Declared before `dos`, so it is destroyed after it: the folder is removed only when the
  // implementation that serves it is gone.
  Tree tree;
  std::unique_ptr<DosServices> dos;
};

class ImplementationNames {
 public:
  template <typename T>
  static std::string GetName(int) {
    // Gives the two runs readable names in the test report, in place of the numbers that typed
    // tests have otherwise.
    return std::is_same_v<T, HostImplementation> ? "Host" : "Fake";
  }
};

using Implementations = ::testing::Types<HostImplementation, FakeImplementation>;
// Each TYPED_TEST below runs once for each type in the list. Its fixture is then a base class that
// depends on the type, which is why members are reached through `this->`.
TYPED_TEST_SUITE(DosServicesTest, Implementations, ImplementationNames);

TYPED_TEST(DosServicesTest, EachKindOfEntryHasItsAttributes) {
  std::map<std::string, int> seen;
  FoundEntry entry;
  for (uint16_t s = this->dos->find_first("T:\\*.*", 0x37, entry); s == 0; s = find_next(entry))
    seen[entry.name] = entry.attribute(0xFF);
  // The fifo and the link have the system bit alone, without archive. The map compares names and
  // bits and leaves the order to the next test; it also shows that the root delivers neither "."
  // nor "..".
  const std::map<std::string, int> expected = {{".hidden", kArchive | kHidden},
                                               {"Docs", kDirectory},
                                               {"X", kArchive},
                                               {"docs", kDirectory},
                                               {"fifo", kSystem},
                                               {"link", kSystem},
                                               {"ro.txt", kArchive | kReadOnly},
                                               {"sub", kDirectory},
                                               {"x", kDirectory}};
  EXPECT_EQ(seen, expected);
}

TYPED_TEST(DosServicesTest, SearchesDeliverInByteOrderByMaskAndName) {
  DosServices& dos = *this->dos;
  // Without the system bit 0x04 in the mask, the fifo and the link stay out, while the hidden file
  // and the folders are delivered.
  EXPECT_EQ(listing(dos, "T:\\*.*", 0x32),
            (std::vector<std::string>{".hidden", "Docs", "X", "docs", "ro.txt", "sub", "x"}));
  // Mask 0 leaves files that are not hidden. The read-only file is among them, as that bit never
  // needs asking for.
  EXPECT_EQ(listing(dos, "T:\\*.*", 0x00), (std::vector<std::string>{"X", "ro.txt"}));
  // "DOCS" matches neither folder exactly, and the listing shows that "Docs", first in byte order,
  // is taken. The next search spells "docs" exactly and gets that one, which is empty.
  EXPECT_EQ(listing(dos, "T:\\DOCS\\*.*", 0x37),
            (std::vector<std::string>{".", "..", "Report.txt"}));
  EXPECT_EQ(listing(dos, "T:\\docs\\*.*", 0x37), (std::vector<std::string>{".", ".."}));
  // "." and ".." are directories like any other to the mask, so without 0x10 they are dropped as
  // well.
  EXPECT_EQ(listing(dos, "T:\\DOCS\\*.*", 0x20), (std::vector<std::string>{"Report.txt"}));
  EXPECT_EQ(listing(dos, "T:\\RO.TXT", 0x37), (std::vector<std::string>{"ro.txt"}));
  FoundEntry entry;
  ASSERT_EQ(dos.find_first("T:\\DOCS\\REPORT.TXT", 0x37, entry), 0);
  EXPECT_EQ(entry.size(), 9);
}

// Names that share their first eight bytes still come in byte order, whatever order the folder
// holds them in.
TYPED_TEST(DosServicesTest, NamesAlikeInTheirFirstEightBytesComeInByteOrder) {
  fs::create_directory(this->tree.root() / "same");
  // Written out of order on purpose. In the expected list the bare name comes first, "10" falls
  // between "1" and "2", and the name with byte 0xC3 comes last, which holds only when bytes
  // compare as unsigned.
  for (const char* tail : {"2", "z", ".c", "10", "\xc3\xa9", "0", "Z", "", "_", "1"})
    this->tree.write(std::string("same/abcdefgh") + tail, "");
  const std::unique_ptr<DosServices> dos = TypeParam::make(this->tree);
  install_dos(dos.get());
  EXPECT_EQ(listing(*dos, "T:\\SAME\\*.*", 0x37),
            (std::vector<std::string>{".", "..", "abcdefgh", "abcdefgh.c", "abcdefgh0", "abcdefgh1",
                                      "abcdefgh10", "abcdefgh2", "abcdefghZ", "abcdefgh_",
                                      "abcdefghz", "abcdefgh\xc3\xa9"}));
}

// A directory name as typed is a directory: a file of that very name does not hide a folder
// that has it in another case.
TYPED_TEST(DosServicesTest, ATypedDirectoryIsLookedUpAsAFolder) {
  // The file "X" matches the typed name exactly and the folder only without regard to case. Had
  // the file been taken, the search would fail with 3.
  EXPECT_EQ(listing(*this->dos, "T:\\X\\*.*", 0x37),
            (std::vector<std::string>{".", "..", "in_x.txt"}));
}

TYPED_TEST(DosServicesTest, SearchesFailWithTheirDosCodes) {
  DosServices& dos = *this->dos;
  // One record serves all the cases, so find_next after each failure also shows that nothing of an
  // earlier search is left in it.
  FoundEntry entry;
  struct Case {
    const char* path;
    // A missing folder gives 3, but a missing name in a folder that exists gives 18. A drive that
    // is mapped but absent gives 21, and one that is not mapped gives 3.
    uint16_t error;
  } cases[] = {
      {"T:\\NONE\\*.*", kErrorPathNotFound}, {"T:\\RO.TXT\\*.*", kErrorPathNotFound},
      {"T:\\NONE.ZZZ", kErrorNoMoreFiles},   {"N:\\*.*", kErrorNotReady},
      {"Q:\\*.*", kErrorPathNotFound},       {"T:\\FIFO\\*.*", kErrorPathNotFound},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dos.find_first(c.path, 0x37, entry), c.error) << c.path;
    EXPECT_EQ(dos.get_extended_error(), c.error) << c.path;
    EXPECT_EQ(find_next(entry), kErrorNoMoreFiles) << c.path;
  }
}

// A folder of 2,000 entries takes several reads of its entries: the check a search is given is
// asked between them, and once it answers false nothing more is read and the search delivers
// nothing, whether it starts at a path or at a folder another search found. Without a check
// every listing reads to its end.
TYPED_TEST(DosServicesTest, AListingAsksItsCheckBetweenItsReads) {
  fs::create_directory(this->tree.root() / "many");
  // Adding 1000 keeps the numbers at four digits, 1000 to 2999, so all the names are equally long.
  for (int i = 0; i < 2000; ++i)
    this->tree.write("many/an-entry-with-a-long-name-" + std::to_string(1000 + i), "");
  const std::unique_ptr<DosServices> dos = TypeParam::make(this->tree);
  install_dos(dos.get());
  int asked = 0;
  const ListingCheck going_on = [&] {
    ++asked;
    return true;
  };
  const ListingCheck stopping = [&] {
    ++asked;
    return false;
  };
  auto entries = [&](const ListingCheck& check) {
    std::size_t count = 0;
    FoundEntry entry;
    for (uint16_t s = dos->find_first("T:\\MANY\\*.*", 0x37, entry, check); s == 0;
         s = find_next(entry))
      ++count;
    return count;
  };
  // The 2,000 files and the entries "." and "..".
  EXPECT_EQ(entries({}), 2002u);
  EXPECT_EQ(entries(going_on), 2002u);
  // More than one question proves that the listing took several reads; with a single one, the
  // stopping case below would show little.
  EXPECT_GE(asked, 2);
  asked = 0;
  FoundEntry entry;
  EXPECT_EQ(dos->find_first("T:\\MANY\\*.*", 0x37, entry, stopping), kErrorNoMoreFiles);
  // The record holds no search after being stopped, so a later find_next would answer 18 and not
  // deliver part of a listing.
  EXPECT_EQ(entry.search, nullptr);
  EXPECT_EQ(asked, 1);

  FoundEntry many, below;
  // Stops with `many` standing on the folder itself, because find_first_within searches the entry
  // delivered last.
  for (uint16_t s = dos->find_first("T:\\*.*", 0x10, many); s == 0 && many.name != "many";)
    s = find_next(many);
  ASSERT_EQ(many.name, "many");
  asked = 0;
  EXPECT_EQ(find_first_within(many, 0x37, below, stopping), kErrorNoMoreFiles);
  EXPECT_EQ(below.search, nullptr);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(find_first_within(many, 0x37, below, going_on), 0);
  // The count was not set back after the stopped search: 1 from there and at least 2 from the full
  // listing.
  EXPECT_GE(asked, 3);
}

TYPED_TEST(DosServicesTest, InterleavedSearchesKeepTheirPlaces) {
  FoundEntry outer, inner;
  // Mask 0x10 adds folders to the plain files and does not hide the files, hence "X" between
  // "Docs" and "docs"; ".hidden" stays out.
  ASSERT_EQ(this->dos->find_first("T:\\*.*", 0x10, outer), 0);
  EXPECT_EQ(outer.name, "Docs");
  ASSERT_EQ(this->dos->find_first("T:\\Docs\\*.*", 0x10, inner), 0);
  EXPECT_EQ(inner.name, ".");
  ASSERT_EQ(find_next(outer), 0);
  EXPECT_EQ(outer.name, "X");
  ASSERT_EQ(find_next(inner), 0);
  EXPECT_EQ(inner.name, "..");
  ASSERT_EQ(find_next(inner), 0);
  EXPECT_EQ(inner.name, "Report.txt");
  EXPECT_EQ(find_next(inner), kErrorNoMoreFiles);
  // The inner search has just run out, and the outer one still goes on from "X".
  ASSERT_EQ(find_next(outer), 0);
  EXPECT_EQ(outer.name, "docs");
}

// The walk goes down by the entries themselves: the search within a directory it found, while
// the search of the parent goes on.
TYPED_TEST(DosServicesTest, ASearchGoesOnWithinTheDirectoryItFound) {
  FoundEntry top, sub, deeper;
  ASSERT_TRUE(this->find_named("T:\\*.*", "sub", top));
  ASSERT_EQ(find_first_within(top, 0x37, sub), 0);
  EXPECT_EQ(sub.name, ".");
  ASSERT_EQ(find_next(sub), 0);
  ASSERT_EQ(find_next(sub), 0);
  EXPECT_EQ(sub.name, "deeper");
  ASSERT_EQ(find_first_within(sub, 0x37, deeper), 0);
  while (deeper.name != "f.txt") ASSERT_EQ(find_next(deeper), 0);
  EXPECT_EQ(this->contents(deeper), "x");
  EXPECT_EQ(host_path(deeper), (this->tree.root() / "sub/deeper/f.txt").string());
  // The parent's record was left alone during two levels of descent, so its next entry is the one
  // that follows "sub".
  ASSERT_EQ(find_next(top), 0);
  EXPECT_EQ(top.name, "x");
  // Only a directory entry can be searched within.
  FoundEntry file, none;
  ASSERT_TRUE(this->find_named("T:\\*.*", "ro.txt", file));
  // The record's search is there, but its entry is a file, so the refusal comes from the search
  // itself and not from the null check in find_first_within.
  EXPECT_EQ(find_first_within(file, 0x37, none), kErrorPathNotFound);
  EXPECT_EQ(find_next(none), kErrorNoMoreFiles);
}

TYPED_TEST(DosServicesTest, FilesOpenThroughTheirEntries) {
  struct Case {
    const char* search;
    const char* name;
    std::string contents;
  } cases[] = {
      {"T:\\DOCS\\*.*", "Report.txt", "cash flow"},
      {"T:\\*.*", "ro.txt", "read only"},
      {"T:\\*.*", "fifo", "error 5"},
      {"T:\\*.*", "link", "error 5"},  // never through a link
      {"T:\\*.*", "Docs", "error 5"},
      {"T:\\DOCS\\*.*", ".", "error 5"},
  };
  for (const Case& c : cases) {
    FoundEntry entry;
    ASSERT_TRUE(this->find_named(c.search, c.name, entry)) << c.name;
    EXPECT_EQ(this->contents(entry), c.contents) << c.name;
    // For the rows that fail, `contents` has already taken the 5, so a second question must give
    // 0.
    EXPECT_EQ(this->dos->file_status(), 0) << "read back once";
  }
}

TYPED_TEST(DosServicesTest, HostPathsAreTheHostsOwnNames) {
  FoundEntry entry;
  // The drive letter and the folder are typed in another case, yet the path has "Docs" as the host
  // spells it.
  ASSERT_TRUE(this->find_named("t:\\dOcS\\*.*", "Report.txt", entry));
  EXPECT_EQ(host_path(entry), (this->tree.root() / "Docs" / "Report.txt").string());
  // The second ".." would climb above the root and is ignored, so the search is of the root.
  ASSERT_TRUE(this->find_named("T:\\docs\\..\\..\\*.*", "ro.txt", entry));
  EXPECT_EQ(host_path(entry), (this->tree.root() / "ro.txt").string());
}

TYPED_TEST(DosServicesTest, BlocksAreReadWholeAndOnlyOwnHandlesClosed) {
  DosServices& dos = *this->dos;
  FoundEntry entry;
  ASSERT_TRUE(this->find_named("T:\\DOCS\\*.*", "Report.txt", entry));
  const int handle = open_for_reading(entry);
  ASSERT_GE(handle, 0);
  uint8_t buffer[32768];
  EXPECT_EQ(dos.read_block(handle, buffer, 4), 4u);
  // Only 5 of the 9 bytes are left, so a count below the one asked for means that the file has
  // ended. The next read gives 0 with status 0: the end is no error.
  EXPECT_EQ(dos.read_block(handle, buffer, sizeof buffer), 5u);
  EXPECT_EQ(std::string(buffer, buffer + 5), " flow");
  EXPECT_EQ(dos.read_block(handle, buffer, sizeof buffer), 0u);
  EXPECT_EQ(dos.file_status(), 0);
  dos.close_file(handle);
  EXPECT_EQ(dos.file_status(), 0);
  // The handle was given up by the first close, so the second must fail with 6 and not close
  // whatever has that number by then.
  dos.close_file(handle);
  EXPECT_EQ(dos.file_status(), kErrorInvalidHandle);
  // A descriptor that is open in the process but was not handed out by these services is refused;
  // fcntl then confirms that it is still open.
  dos.close_file(STDIN_FILENO);
  EXPECT_EQ(dos.file_status(), kErrorInvalidHandle);
  EXPECT_NE(fcntl(STDIN_FILENO, F_GETFD), -1);
  EXPECT_EQ(dos.read_block(STDIN_FILENO, buffer, 1), 0u);
  EXPECT_EQ(dos.file_status(), kErrorInvalidHandle);
  // Taking the file status clears that status only; the extended error still holds the 6.
  EXPECT_EQ(dos.get_extended_error(), kErrorInvalidHandle);
}

TYPED_TEST(DosServicesTest, DrivesAndCurrentDirectories) {
  DosServices& dos = *this->dos;
  EXPECT_FALSE(dos.set_dir_on_drive("Q:\\"));
  EXPECT_EQ(dos.get_extended_error(), kErrorPathNotFound);
  EXPECT_FALSE(dos.set_dir_on_drive("N:\\"));
  EXPECT_EQ(dos.get_extended_error(), kErrorNotReady);
  EXPECT_FALSE(dos.set_dir_on_drive("T:\\RO.TXT"));
  EXPECT_EQ(dos.get_extended_error(), kErrorPathNotFound);
  // Disk calls count drives from 1 for A:, so Q: is 17 and N: is 14, whereas DosPath counts from
  // 0. Both drives give -1, one not mapped and one not there.
  EXPECT_EQ(dos.disk_size(17), -1);  // Q:
  EXPECT_EQ(dos.disk_free(14), -1);  // N:
  EXPECT_TRUE(dos.set_dir_on_drive("T:\\DOCS"));
  // A drive without a path makes that drive current and keeps its directory, so the result is
  // T:\Docs, in the host's spelling although DOCS was typed.
  dos.change_dir("t:");
  EXPECT_EQ(dos.get_current_dir(), "T:\\Docs");
  EXPECT_EQ(listing(dos, "REPORT.TXT", 0x37), std::vector<std::string>{"Report.txt"});
  EXPECT_TRUE(dos.set_dir_on_drive("T:\\X"));
  EXPECT_EQ(dos.get_current_dir(), "T:\\x");
  dos.change_dir("T:\\");
  EXPECT_EQ(dos.get_current_dir(), "T:\\");
  // A change that fails leaves the current drive and directory as they were.
  dos.change_dir("Q:\\");
  EXPECT_EQ(dos.get_current_dir(), "T:\\");
}

TYPED_TEST(DosServicesTest, ProcessParametersEnvironmentAndFlags) {
  DosServices& dos = *this->dos;
  EXPECT_EQ(dos.param_count(), 4);
  EXPECT_EQ(dos.param_text(1), "E:L*.DOC");
  EXPECT_EQ(dos.param_text(3), "more");
  EXPECT_EQ(dos.param_text(4), "x");
  // Numbers outside 1 to 4 give an empty text, 0 included: the program's own name is not told.
  EXPECT_EQ(dos.param_text(5), "");
  EXPECT_EQ(dos.param_text(0), "");
  // "pwk" finds PWK, but "PWKX" does not find the variable pwkx: the case of the name asked for is
  // ignored, while a variable whose own name is in small letters stays out of reach.
  EXPECT_EQ(dos.get_env("pwk"), "EXE;COM");
  EXPECT_EQ(dos.get_env("PWKX"), "");
  // The value set is 300 characters long and is cut to 255.
  EXPECT_EQ(dos.get_env("LONG").size(), 255u);
  EXPECT_FALSE(dos.get_ctrl_break());
  dos.set_ctrl_break(true);
  EXPECT_TRUE(dos.get_ctrl_break());
}

}  // namespace
}  // namespace pwk
