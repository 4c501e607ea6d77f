// Tests of the keyword scan of whole files: blocks and the overlap carried between them, failed
// opens and reads, the keyboard between blocks, and that every opened file is closed.
#include "search/keyword_scan.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/console/console.h"
#include "platform/console/headless_console.h"
#include "platform/dos/fake_dos.h"
#include "search/keyword_scan_testing.h"
#include "ui/recording_sink_testing.h"

namespace pwk {
namespace {

constexpr std::size_t kBlock = 32768;

// Text with plenty of the keywords' letters that holds none of the keywords used below.
std::string filler(std::size_t size) {
  static const std::string words = "the quick brown fox jumps over a lazy dog, CAS-H flow; ";
  std::string text;
  while (text.size() < size) text += words;
  text.resize(size);
  return text;
}

// `text` put into filler of `size` bytes at index `at`.
std::string planted(std::size_t size, std::size_t at, std::string_view text) {
  std::string contents = filler(size);
  contents.replace(at, text.size(), text);
  return contents;
}

class KeywordScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    install_console(&console);
    install_dos(&dos);
  }
  void TearDown() override {
    EXPECT_TRUE(dos.open_files().empty()) << "a scanned file was left open";
  }
  // Puts `contents` in C:\DIR\<name> and scans it for `keyword` as the walk would.
  bool scan(std::string_view keyword, const std::string& contents, std::string name = "F.TXT") {
    dos.add_file("C:\\DIR\\" + name, contents);
    return scan_file(name, keyword) == ScanResult::kHolds;
  }
  // Scans C:\DIR\<name>, found by the directory search.
  ScanResult scan_file(const std::string& name, std::string_view keyword) {
    FoundEntry entry;
    EXPECT_EQ(dos.find_first("C:\\DIR\\" + name, 0x32, entry), 0) << name;
    SearchPlan plan;
    plan.drive_spec = BoundedString<2>("C:");
    plan.keyword_tables = keyword_tables_for(keyword);
    return file_contains_keyword(plan, entry, "\\DIR\\", *buffer, sink);
  }
  HeadlessConsole console;
  FakeDos dos;
  RecordingSink sink;
  const std::unique_ptr<ScanBuffer> buffer = std::make_unique<ScanBuffer>();
};

TEST_F(KeywordScanTest, FindsTheKeywordInEveryLetterCaseAndNothingElseFolds) {
  struct Case {
    std::string keyword, contents;
    bool found;
  };
  const std::vector<Case> cases = {
      {"CASH", "cash and more", true},
      {"CASH", "more and CaSh", true},
      {"CASH", "cAsH", true},  // exactly key_len bytes
      {"CASH", "CASH", true},
      {"CASH", "cas", false},  // shorter than the keyword
      {"CASH", "ca$h c-a-s-h CAS H", false},
      {"CASH", "", false},
      {"[A", "{a", false},  // [ \ ] ^ _ ` match only themselves
      {"[A", "x[ax", true},
      {"\\]^", "|}~", false},
      {"_`Q", "\x7f\x80q", false},
      {"@`", "`@", false},
      {"\x82X", "\xa2x", false},  // bytes 128 to 255 match only themselves
      {"\x82X", "\x82x", true},
      {"\xe9\xc9", "\xc9\xe9", false},
      {"XO", "xo", true},
      {"BROWNFOXJUMPSOV", "a brownfoxJumpsov.", true},
      {"BROWNFOXJUMPSOV", "a brownfoxJumpso.v", false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keyword + " in " + c.contents);
    EXPECT_EQ(scan(c.keyword, c.contents, "F" + std::to_string(n++)), c.found);
  }
  EXPECT_TRUE(sink.unreadable.empty());
  for (const auto& open : dos.opens()) EXPECT_EQ(open.path.substr(0, 7), "C:\\DIR\\");
}

// Every window that crosses from one block into the next starts among the carried bytes: after
// the first block, and after later ones, where the carry comes from further up the buffer.
TEST_F(KeywordScanTest, FindsAMatchStraddlingTwoBlocksAtEveryStart) {
  // The longest keyword is 15 characters of four bytes each in UTF-8.
  std::string emoji;
  for (int i = 0; i < 15; ++i) emoji += "\xF0\x9F\x98\x80";
  for (const std::string& keyword :
       {std::string("XO"), std::string("LAZYD"), std::string("BROWNFOXJUMPSOV"), emoji}) {
    for (std::size_t boundary : {kBlock, 2 * kBlock, 3 * kBlock}) {
      // From the last start wholly inside the earlier block to the boundary itself.
      for (std::size_t at = boundary - keyword.size(); at <= boundary; ++at) {
        SCOPED_TRACE(keyword + " at " + std::to_string(at));
        std::string name = std::to_string(at) + "." + std::to_string(keyword.size());
        ASSERT_TRUE(scan(keyword, planted(4 * kBlock + 100, at, keyword), name));
      }
    }
  }
}

TEST_F(KeywordScanTest, FindsAMatchInsideAnyBlockAndAtTheVeryEnd) {
  struct Case {
    std::string keyword;
    std::size_t size, at;
  };
  const std::vector<Case> cases = {
      {"CASH", 3 * kBlock, kBlock + 1000},        // inside the second block
      {"CASH", 3 * kBlock, 2 * kBlock + 5},       // inside the third
      {"CASH", 6 * kBlock + 7, 5 * kBlock + 99},  // inside a later block
      {"CASH", 6 * kBlock + 7, 6 * kBlock + 3},   // the short last block, at its end
      {"CASH", kBlock, kBlock - 4},               // exactly one block, keyword at its end
      {"CASH", 2 * kBlock, kBlock + 7},           // exactly two blocks, only in the second half
      {"CASH", 2 * kBlock, 2 * kBlock - 4},
      {"BROWNFOXJUMPSOV", 3 * kBlock, 3 * kBlock - 15},  // fills the buffer to its last byte
      {"BROWNFOXJUMPSOV", kBlock + 15, kBlock},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keyword + " at " + std::to_string(c.at) + " of " + std::to_string(c.size));
    EXPECT_TRUE(scan(c.keyword, planted(c.size, c.at, c.keyword), "F" + std::to_string(n++)));
  }
}

TEST_F(KeywordScanTest, AnswersFalseForLargeFilesWithoutTheKeyword) {
  for (std::size_t size : {kBlock - 1, kBlock, kBlock + 1, 2 * kBlock, 5 * kBlock + 3}) {
    for (std::string keyword : {"XO", "LAZYD", "BROWNFOXJUMPSOV"}) {
      SCOPED_TRACE(keyword + " in " + std::to_string(size));
      EXPECT_FALSE(scan(keyword, filler(size), std::to_string(size) + keyword.substr(0, 2)));
    }
  }
}

// The earlier file's data never counts for the next one: a short file after a long one is
// scanned over its own bytes only.
TEST_F(KeywordScanTest, NothingOfTheLastFileIsScannedAgain) {
  EXPECT_TRUE(scan("CASH", planted(100, 10, "CASH"), "LONG"));
  EXPECT_FALSE(scan("CASH", "ca", "SHORT"));
  EXPECT_TRUE(scan("CASH", planted(2 * kBlock, kBlock + 2, "CASH"), "TWO"));
  EXPECT_FALSE(scan("CASH", filler(kBlock + 3), "NEXT"));
}

// A lock or a denial goes to the sink as such, which the screen passes over in silence as DOS
// does; an entry that is no longer what its listing found is told of to nobody.
TEST_F(KeywordScanTest, FailedOpensAndReadsAreReportedOnceByTheirError) {
  enum class Told { kUnreadable, kDenied, kNothing };
  struct Case {
    uint16_t error;
    Told told;
  };
  const Case cases[] = {{5, Told::kDenied},      {32, Told::kDenied},
                        {33, Told::kDenied},     {65, Told::kDenied},
                        {2, Told::kUnreadable},  {4, Told::kUnreadable},
                        {30, Told::kUnreadable}, {kErrorNoLongerListed, Told::kNothing}};
  // Where it fails: 0 for the open, else the failing read (3: the third block).
  for (int failing : {0, 1, 3}) {
    for (const Case& c : cases) {
      SCOPED_TRACE("error " + std::to_string(c.error) + " at " + std::to_string(failing));
      sink.unreadable.clear();
      sink.denied.clear();
      std::string name = std::to_string(failing) + "." + std::to_string(c.error);
      std::string path = "C:\\DIR\\" + name;
      dos.add_file(path, planted(4 * kBlock, 3 * kBlock + 10, "CASH"));
      if (failing == 0) {
        dos.fail_open(path, c.error);
      } else {
        dos.fail_read(path, failing, c.error);
      }
      const std::size_t closes = dos.closes().size();
      EXPECT_EQ(scan_file(name, "CASH"), ScanResult::kLacks);
      const std::vector<std::string> once{name}, once_as_line{"C:\\DIR\\" + name}, none;
      EXPECT_EQ(sink.unreadable, c.told == Told::kUnreadable ? once : none);
      EXPECT_EQ(sink.denied, c.told == Told::kDenied ? once_as_line : none);
      EXPECT_EQ(dos.closes().size(), closes + (failing == 0 ? 0 : 1));
      EXPECT_TRUE(dos.open_files().empty());
    }
  }
}

TEST_F(KeywordScanTest, AFileGoneSinceTheDirectorySearchIsReportedOnce) {
  dos.add_file("C:\\DIR\\GONE.TXT", "CASH");
  dos.vanish_before_open("C:\\DIR\\GONE.TXT");
  EXPECT_EQ(scan_file("GONE.TXT", "CASH"), ScanResult::kLacks);
  EXPECT_EQ(sink.unreadable, std::vector<std::string>{"GONE.TXT"});
}

// The keyboard is looked at before the second and every later block, so a file of n full
// blocks takes one waiting key at each of n polls; keys are never read within one block.
TEST_F(KeywordScanTest, PollsTheKeyboardOnceBeforeEachLaterBlockAndDropsOtherKeys) {
  struct Case {
    std::size_t size;
    std::size_t polls;
  };
  const Case cases[] = {
      {kBlock - 1, 0}, {kBlock, 1}, {kBlock + 1, 1}, {2 * kBlock, 2}, {2 * kBlock + 1, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    HeadlessConsole keys;
    install_console(&keys);
    keys.press("abc");
    EXPECT_FALSE(scan("CASH", filler(c.size), std::to_string(c.size)));
    EXPECT_EQ(keys.keys_left(), 3 - c.polls);
  }
}

TEST_F(KeywordScanTest, CtrlCBetweenBlocksEndsTheSearchWithTheFileClosed) {
  // The keyword lies in the fourth block, which is never read.
  dos.add_file("C:\\DIR\\BIG.DAT", planted(4 * kBlock, 3 * kBlock + 50, "CASH"));
  console.press("x");    // dropped at the first poll
  console.no_key_yet();  // nothing waiting at the second
  console.press(3);      // CTRL-C at the third
  console.press("y");    // left for the end screen
  EXPECT_EQ(scan_file("BIG.DAT", "CASH"), ScanResult::kStopped);
  EXPECT_EQ(console.keys_left(), 1u);
  ASSERT_EQ(dos.opens().size(), 1u);
  EXPECT_EQ(dos.closes(), std::vector<int>{dos.opens()[0].handle});
}

}  // namespace
}  // namespace pwk
