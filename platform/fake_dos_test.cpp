// The test double: its tree, the search rules, injected failures and the record of calls.
#include "platform/fake_dos.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/dos_testing.h"

namespace pwk {
namespace {

// Checks the FakeDos double through the same calls that real callers make, so that tests built on
// it can rely on its answers. The fixture installs its own FakeDos for each test and fills drive
// C: with one entry for each attribute that matters to a search. Tests then inject what they need
// (drives, failures, parameters), make the calls, and compare the return values with the DOS error
// state and the recorded calls. The last test stands outside the fixture and loads a real folder
// from the host.
class FakeDosTest : public ::testing::Test {
 protected:
  void SetUp() override {
    install_dos(&dos);
    dos.add_file("C:\\WORK\\REPORT.TXT", "cash flow");
    dos.add_file("C:\\WORK\\.hidden", "h", kArchive | kHidden);
    dos.add_file("C:\\WORK\\IO.SYS", "s", kArchive | kSystem);
    dos.add_file("C:\\WORK\\LOCKED.DOC", "r", kArchive | kReadOnly);
    dos.add_dir("C:\\WORK\\SUB");
    // A directory with the system bit shows that the mask tests system and directory separately:
    // it must vanish when either is missing.
    dos.add_dir("C:\\WORK\\PROC", kDirectory | kSystem);
    dos.add_file("C:\\ROOT.TXT", "x");
    dos.set_start_dir("C:\\WORK");
  }
  // The installed pointer is taken back here, before the member it points to is destroyed.
  void TearDown() override { install_dos(nullptr); }
  FakeDos dos;
};

TEST_F(FakeDosTest, MaskDeliversInByteOrderWithDotsInSubdirectories) {
  EXPECT_EQ(listing(dos, "\\WORK\\*.*", 0x37),
            (std::vector<std::string>{".", "..", ".hidden", "IO.SYS", "LOCKED.DOC", "PROC",
                                      "REPORT.TXT", "SUB"}));
  // 0x32 is 0x37 without the system bit 0x04 and the read-only bit 0x01. IO.SYS and PROC drop out,
  // while LOCKED.DOC stays, because the read-only bit never holds an entry back.
  EXPECT_EQ(listing(dos, "\\WORK\\*.*", 0x32),
            (std::vector<std::string>{".", "..", ".hidden", "LOCKED.DOC", "REPORT.TXT", "SUB"}));
  // Mask 0 still delivers plain files, read-only ones included; hidden, system and directory
  // entries must be asked for.
  EXPECT_EQ(listing(dos, "\\WORK\\*.*", 0x00),
            (std::vector<std::string>{"LOCKED.DOC", "REPORT.TXT"}));
  // A root has no dot entries, even under the mask that delivers them in a subdirectory.
  EXPECT_EQ(listing(dos, "C:\\*.*", 0x37), (std::vector<std::string>{"ROOT.TXT", "WORK"}));
  EXPECT_EQ(listing(dos, "\\work\\r*.t?t", 0x37), (std::vector<std::string>{"REPORT.TXT"}));
}

TEST_F(FakeDosTest, EntriesCarryAttributesAndSizes) {
  // 3 << 31 is 6442450944, more than 32 bits hold, so a size cut to 32 bits anywhere on the way
  // would fail the comparison below.
  dos.set_size("C:\\WORK\\REPORT.TXT", int64_t{3} << 31);
  FoundEntry entry;
  ASSERT_EQ(dos.find_first("\\WORK\\LOCKED.DOC", 0x37, entry), 0);
  EXPECT_EQ(entry.attribute(0xFF), kArchive | kReadOnly);
  EXPECT_EQ(entry.size(), 1);
  ASSERT_EQ(dos.find_first("\\WORK\\REPORT.TXT", 0x37, entry), 0);
  EXPECT_EQ(entry.size(), int64_t{3} << 31);
}

TEST_F(FakeDosTest, SearchFailuresGiveDosCodes) {
  FoundEntry entry;
  // A missing directory and a pattern that matches nothing are different failures: the first is
  // path not found, the second no more files.
  EXPECT_EQ(dos.find_first("\\NOWHERE\\*.*", 0x37, entry), kErrorPathNotFound);
  EXPECT_EQ(dos.get_extended_error(), kErrorPathNotFound);
  EXPECT_EQ(dos.find_first("\\WORK\\*.ZZZ", 0x37, entry), kErrorNoMoreFiles);
  // Going on after a failed first search is allowed and gives the same code again.
  EXPECT_EQ(find_next(entry), kErrorNoMoreFiles);
  dos.add_not_ready_drive('A');
  EXPECT_EQ(dos.find_first("A:\\*.*", 0x37, entry), kErrorNotReady);
}

// The place in a search belongs to its FoundEntry, not to the double, so a walk may search a
// subdirectory between two steps of the outer search.
TEST_F(FakeDosTest, InterleavedSearchesKeepTheirPlaces) {
  FoundEntry outer, inner;
  ASSERT_EQ(dos.find_first("\\*.*", 0x37, outer), 0);
  EXPECT_EQ(outer.name, "ROOT.TXT");
  ASSERT_EQ(dos.find_first("\\WORK\\*.*", 0x00, inner), 0);
  EXPECT_EQ(inner.name, "LOCKED.DOC");
  ASSERT_EQ(find_next(outer), 0);
  EXPECT_EQ(outer.name, "WORK");
  ASSERT_EQ(find_next(inner), 0);
  EXPECT_EQ(inner.name, "REPORT.TXT");
}

TEST_F(FakeDosTest, DrivesAndDirectories) {
  dos.add_drive('D');
  dos.add_not_ready_drive('A');
  EXPECT_EQ(dos.get_current_dir(), "C:\\WORK");
  EXPECT_FALSE(dos.set_dir_on_drive("E:\\"));
  EXPECT_EQ(dos.get_extended_error(), kErrorPathNotFound);
  EXPECT_FALSE(dos.set_dir_on_drive("A:\\"));
  EXPECT_EQ(dos.get_extended_error(), kErrorNotReady);
  EXPECT_EQ(dos.disk_free(1), -1);
  EXPECT_EQ(dos.disk_size(5), -1);
  // Setting the directory of D: leaves C: the current drive; change_dir with a drive letter,
  // below, switches the drive as well.
  EXPECT_TRUE(dos.set_dir_on_drive("D:\\"));
  EXPECT_EQ(dos.current_drive(), 'C');
  dos.change_dir("d:\\");
  EXPECT_EQ(dos.get_current_dir(), "D:\\");
  // Surplus parent steps stop at the root: the first leaves WORK, the other two change nothing,
  // and work\sub is then found without regard to case and reported as the tree spells it.
  dos.change_dir("C:\\WORK\\..\\..\\..\\work\\sub");
  EXPECT_EQ(dos.get_current_dir(), "C:\\WORK\\SUB");
  EXPECT_EQ(dos.current_dir_of('D'), "\\");
  // The calls are recorded as they were passed, not as resolved, and set_dir_on_drive adds nothing
  // to them.
  EXPECT_EQ(dos.change_dir_calls(),
            (std::vector<std::string>{"d:\\", "C:\\WORK\\..\\..\\..\\work\\sub"}));
}

TEST_F(FakeDosTest, OpensReadsAndClosesAreRecorded) {
  dos.set_dos_version(2);
  int handle = dos.open_for_reading("\\WORK\\REPORT.TXT", 0x00);
  ASSERT_GE(handle, 0);
  EXPECT_EQ(dos.file_status(), 0);
  uint8_t buffer[4];
  EXPECT_EQ(dos.read_block(handle, buffer, 4), 4u);
  EXPECT_EQ(std::string(buffer, buffer + 4), "cash");
  // The file holds the nine bytes of "cash flow", so blocks of four come as 4, 4 and 1, and then 0
  // at the end.
  EXPECT_EQ(dos.read_block(handle, buffer, 4), 4u);
  EXPECT_EQ(dos.read_block(handle, buffer, 4), 1u);
  EXPECT_EQ(dos.read_block(handle, buffer, 4), 0u);
  EXPECT_EQ(dos.open_files(), std::vector<std::string>{"\\WORK\\REPORT.TXT"});
  dos.close_file(handle);
  EXPECT_TRUE(dos.open_files().empty());
  ASSERT_EQ(dos.opens().size(), 1u);
  EXPECT_EQ(dos.opens()[0].mode, 0x00);
  EXPECT_EQ(dos.closes(), std::vector<int>{handle});
  EXPECT_EQ(dos.file_status(), 0);
}

TEST_F(FakeDosTest, InjectedFileFailures) {
  dos.fail_open("C:\\WORK\\LOCKED.DOC", kErrorSharingViolation);
  dos.vanish_before_open("C:\\WORK\\.hidden");
  // The 2 counts reads: the first block arrives whole and the second fails.
  dos.fail_read("C:\\WORK\\REPORT.TXT", 2, kErrorReadFault);
  struct Case {
    const char* path;
    uint16_t error;
  } cases[] = {{"\\WORK\\LOCKED.DOC", kErrorSharingViolation},
               {"\\WORK\\.HIDDEN", kErrorFileNotFound},
               {"\\WORK\\NONE.TXT", kErrorFileNotFound},
               {"\\NONE\\X.TXT", kErrorPathNotFound},
               {"\\WORK\\SUB", kErrorAccessDenied}};
  for (const Case& c : cases) {
    EXPECT_EQ(dos.open_for_reading(c.path, 0x40), -1) << c.path;
    EXPECT_EQ(dos.get_extended_error(), c.error) << c.path;
    EXPECT_EQ(dos.file_status(), c.error) << c.path;
  }
  int handle = dos.open_for_reading("\\WORK\\REPORT.TXT", 0x40);
  uint8_t buffer[4];
  EXPECT_EQ(dos.read_block(handle, buffer, 4), 4u);
  EXPECT_EQ(dos.file_status(), 0);
  // A failed read returns 0 just as the end of a file does, so only file_status tells the two
  // apart.
  EXPECT_EQ(dos.read_block(handle, buffer, 4), 0u);
  EXPECT_EQ(dos.file_status(), kErrorReadFault);
  EXPECT_EQ(dos.get_extended_error(), kErrorReadFault);
  dos.close_file(handle);
  EXPECT_TRUE(dos.open_files().empty());
}

TEST_F(FakeDosTest, ProcessStateAndRecords) {
  dos.set_break_flag(true);
  EXPECT_TRUE(dos.get_ctrl_break());
  dos.set_ctrl_break(false);
  dos.set_ctrl_break(true);
  // Only the program's own set_ctrl_break calls are recorded; the state prepared with
  // set_break_flag is not.
  EXPECT_EQ(dos.ctrl_break_calls(), (std::vector<bool>{false, true}));
  dos.set_params("  E:L*.DOC\t/CASH  more ");
  // Runs of blanks and tabs separate parameters, and those at either end add none: E:L*.DOC, /CASH
  // and more. Numbering starts at 1, and a number past the last gives an empty text.
  EXPECT_EQ(dos.param_count(), 3);
  EXPECT_EQ(dos.param_text(2), "/CASH");
  EXPECT_EQ(dos.param_text(4), "");
  dos.set_env("PWK", "EXE;COM");
  EXPECT_EQ(dos.get_env("pwk"), "EXE;COM");
  // A variable's name must match whole, though in any case: PW does not find PWK.
  EXPECT_EQ(dos.get_env("PW"), "");
}

TEST(FakeDosHostFolder, LoadsTreeWithAttributes) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("pwk_fake_" + std::to_string(::getpid()));
  fs::create_directories(dir / "Docs");
  std::ofstream(dir / "Docs" / "a.txt") << "hello";
  std::ofstream(dir / ".secret") << "s";
  std::ofstream(dir / "ro") << "r";
  fs::permissions(dir / "ro", fs::perms::owner_read);
  fs::create_symlink("Docs", dir / "link");
  FakeDos dos;
  dos.load_host_folder('D', dir.string());
  FoundEntry entry;
  std::vector<std::pair<std::string, int>> seen;
  for (uint16_t s = dos.find_first("D:\\*.*", 0x37, entry); s == 0; s = find_next(entry)) {
    seen.emplace_back(entry.name, entry.attribute(0xFF));
  }
  // The names come in byte order, capitals before small letters. The link gets only the system
  // bit, although it leads to a directory, so it is not followed.
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, int>>{{".secret", kArchive | kHidden},
                                                            {"Docs", kDirectory},
                                                            {"link", kSystem},
                                                            {"ro", kArchive | kReadOnly}}));
  int handle = dos.open_for_reading("D:\\DOCS\\A.TXT", 0x40);
  uint8_t buffer[8];
  EXPECT_EQ(dos.read_block(handle, buffer, 8), 5u);
  EXPECT_EQ(dos.host_path("D:\\DOCS\\A.TXT"), dir.string() + "/Docs/a.txt");
  // A path on a drive with no host folder behind it comes back unchanged.
  EXPECT_EQ(dos.host_path("C:\\X.TXT"), "C:\\X.TXT");
  EXPECT_EQ(dos.open_for_reading("D:\\link", 0x40), -1);
  EXPECT_EQ(dos.get_extended_error(), kErrorAccessDenied);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace pwk
