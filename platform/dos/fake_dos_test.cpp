// The test double beyond what it shares with the host (platform/dos_test.cpp): trees built in
// memory, injected failures and the record of calls.
#include "platform/dos/fake_dos.h"

#include <gtest/gtest.h>

#include "platform/dos/dos_testing.h"

namespace pwk {
namespace {

// Checks the in-memory DOS by building a small tree on drive C: and driving it through the same
// calls the program makes. Each test gets a fresh tree with C:\WORK as the current directory, so
// names without a path resolve there. Searches deliver entries, entries are opened into handles,
// and the tests then compare the results with what the fake recorded. Injected failures and
// changed sizes are set on the tree before the search that meets them.
class FakeDosTest : public ::testing::Test {
 protected:
  void SetUp() override {
    install_dos(&dos);
    dos.add_file("C:\\WORK\\REPORT.TXT", "cash flow");
    dos.add_file("C:\\WORK\\.hidden", "h", kArchive | kHidden);
    dos.add_file("C:\\WORK\\IO.SYS", "s", kArchive | kSystem);
    dos.add_file("C:\\WORK\\LOCKED.DOC", "r", kArchive | kReadOnly);
    dos.add_dir("C:\\WORK\\SUB");
    dos.add_dir("C:\\WORK\\PROC", kDirectory | kSystem);
    dos.add_file("C:\\ROOT.TXT", "x");
    dos.set_start_dir("C:\\WORK");
  }
  // Runs before the fixture's members are destroyed, so the installed pointer does not outlive
  // `dos`.
  void TearDown() override { install_dos(nullptr); }
  // The entry `name` of the current directory.
  FoundEntry entry_named(std::string_view name) {
    // The mask 0x37 lets through read-only, hidden, system, directory and archive entries, so each
    // entry of the tree can be found. When no name matches, the entry comes back as the failed
    // search left it.
    FoundEntry entry;
    for (uint16_t s = dos.find_first("*.*", 0x37, entry); s == 0; s = find_next(entry)) {
      if (entry.name == name) break;
    }
    return entry;
  }
  FakeDos dos;
};

TEST_F(FakeDosTest, AttributesOfTheTreeDecideWhatAMaskDelivers) {
  EXPECT_EQ(listing(dos, "\\WORK\\*.*", 0x37),
            (std::vector<std::string>{".", "..", ".hidden", "IO.SYS", "LOCKED.DOC", "PROC",
                                      "REPORT.TXT", "SUB"}));
  // 0x32 lacks the system bit (0x04) and the read-only bit (0x01). IO.SYS and PROC drop out for
  // the first, while LOCKED.DOC stays, as read-only does not hide an entry.
  EXPECT_EQ(listing(dos, "\\WORK\\*.*", 0x32),
            (std::vector<std::string>{".", "..", ".hidden", "LOCKED.DOC", "REPORT.TXT", "SUB"}));
  EXPECT_EQ(listing(dos, "C:\\*.*", 0x37), (std::vector<std::string>{"ROOT.TXT", "WORK"}));
}

TEST_F(FakeDosTest, ASetSizeStandsForTheContents) {
  // 3 << 31 is 6442450944, more than 32 bits hold, so a size cut short on the way would show.
  dos.set_size("C:\\WORK\\REPORT.TXT", int64_t{3} << 31);
  EXPECT_EQ(entry_named("REPORT.TXT").size(), int64_t{3} << 31);
  EXPECT_EQ(entry_named("LOCKED.DOC").size(), 1);
}

TEST_F(FakeDosTest, OpensReadsClosesAndStatusAreRecorded) {
  const FoundEntry report = entry_named("REPORT.TXT");
  EXPECT_EQ(report.size(), 9);
  EXPECT_EQ(report.attribute(kReadOnly), 0);
  report.attribute(kDirectory);  // no status needed
  // Size and read-only bit were both asked for, yet one delivery leaves one record; the entries
  // passed over on the way leave none.
  EXPECT_EQ(dos.status_asked(), std::vector<std::string>{"C:\\WORK\\REPORT.TXT"});
  const int handle = open_for_reading(report);
  ASSERT_GE(handle, 0);
  EXPECT_EQ(dos.open_files(), std::vector<std::string>{"C:\\WORK\\REPORT.TXT"});
  dos.close_file(handle);
  EXPECT_TRUE(dos.open_files().empty());
  ASSERT_EQ(dos.opens().size(), 1u);
  EXPECT_EQ(dos.opens()[0].path, "C:\\WORK\\REPORT.TXT");
  EXPECT_EQ(dos.closes(), std::vector<int>{handle});
}

TEST_F(FakeDosTest, InjectedFileFailures) {
  dos.fail_open("C:\\WORK\\LOCKED.DOC", kErrorSharingViolation);
  dos.vanish_before_open("C:\\WORK\\.hidden");
  dos.fail_read("C:\\WORK\\REPORT.TXT", 2, kErrorReadFault);
  struct Case {
    const char* name;
    uint16_t error;
  } cases[] = {{"LOCKED.DOC", kErrorSharingViolation},
               {".hidden", kErrorFileNotFound},
               {"SUB", kErrorAccessDenied}};
  for (const Case& c : cases) {
    EXPECT_EQ(open_for_reading(entry_named(c.name)), -1) << c.name;
    EXPECT_EQ(dos.get_extended_error(), c.error) << c.name;
    EXPECT_EQ(dos.file_status(), c.error) << c.name;
  }
  const int handle = open_for_reading(entry_named("REPORT.TXT"));
  uint8_t buffer[4];
  EXPECT_EQ(dos.read_block(handle, buffer, 4), 4u);
  EXPECT_EQ(dos.file_status(), 0);
  // Five of the nine bytes are still unread, so the 0 means the injected failure and not the end
  // of the file.
  EXPECT_EQ(dos.read_block(handle, buffer, 4), 0u);
  EXPECT_EQ(dos.file_status(), kErrorReadFault);
  EXPECT_EQ(dos.get_extended_error(), kErrorReadFault);
  dos.close_file(handle);
  EXPECT_TRUE(dos.open_files().empty());
}

TEST_F(FakeDosTest, DrivesDirectoriesAndTheirRecord) {
  dos.add_drive('D');
  dos.add_not_ready_drive('A');
  EXPECT_EQ(dos.get_current_dir(), "C:\\WORK");
  EXPECT_TRUE(dos.set_dir_on_drive("D:\\"));
  EXPECT_EQ(dos.current_drive(), 'C');
  dos.change_dir("d:\\");
  EXPECT_EQ(dos.get_current_dir(), "D:\\");
  // The first ".." reaches the root and the other two stay there; the lower-case names then take
  // the tree's spelling.
  dos.change_dir("C:\\WORK\\..\\..\\..\\work\\sub");
  EXPECT_EQ(dos.get_current_dir(), "C:\\WORK\\SUB");
  EXPECT_EQ(dos.current_dir_of('D'), "\\");
  EXPECT_EQ(dos.change_dir_calls(),
            (std::vector<std::string>{"d:\\", "C:\\WORK\\..\\..\\..\\work\\sub"}));
  FoundEntry entry;
  EXPECT_EQ(dos.find_first("A:\\*.*", 0x37, entry), kErrorNotReady);
}

TEST_F(FakeDosTest, TheBreakFlagAndItsCalls) {
  dos.set_break_flag(true);
  EXPECT_TRUE(dos.get_ctrl_break());
  dos.set_ctrl_break(false);
  dos.set_ctrl_break(true);
  EXPECT_EQ(dos.ctrl_break_calls(), (std::vector<bool>{false, true}));
}

}  // namespace
}  // namespace pwk
