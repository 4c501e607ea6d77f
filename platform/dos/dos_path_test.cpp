// DOS path parsing, the search pattern and the attribute-mask rule.
#include "platform/dos/dos_path.h"

#include <gtest/gtest.h>

#include "platform/dos/dos.h"

namespace pwk {
namespace {

// Checks the path functions by tables of cases, each row giving an input and the exact result,
// with no drive or folder behind them. The path cases share one set of current directories,
// \WORK\SUB on C: and \DATA on D:, with C: as the current drive, so a row shows at once whether a
// path started from the root or from a directory. The failure messages carry the row's input,
// because all rows of a table run through the same lines.
TEST(ParseDosPath, ResolvesAgainstDrivesAndCurrentDirectories) {
  std::array<DirNames, 26> dirs;
  dirs[2] = {"WORK", "SUB"};
  dirs[3] = {"DATA"};
  struct Case {
    const char* path;
    int drive;
    DirNames names;
  } cases[] = {
      {"\\", 2, {}},
      {"C:\\", 2, {}},
      {"X.TXT", 2, {"WORK", "SUB", "X.TXT"}},
      {"d:x", 3, {"DATA", "x"}},
      {"D:\\A\\B\\", 3, {"A", "B"}},
      {"\\A/B", 2, {"A", "B"}},
      {"..\\..\\..\\..\\UP", 2, {"UP"}},
      {"\\..", 2, {}},
      {".\\A\\.\\..\\B", 2, {"WORK", "SUB", "B"}},
  };
  for (const Case& c : cases) {
    DosPath out;
    ASSERT_TRUE(parse_dos_path(c.path, 2, dirs, out)) << c.path;
    EXPECT_EQ(out.drive, c.drive) << c.path;
    EXPECT_EQ(out.names, c.names) << c.path;
  }
  DosPath out;
  EXPECT_FALSE(parse_dos_path(":\\X", 2, dirs, out));
  EXPECT_FALSE(parse_dos_path("1:\\X", 2, dirs, out));
}

// A path that ends in a separator has an empty pattern, and the directory part keeps its separator
// or colon, so the two parts put together give the path again.
TEST(SplitSearchPath, TakesTheLastComponentAsPattern) {
  struct Case {
    const char* path;
    const char* dir;
    const char* pattern;
  } cases[] = {{"\\WORK\\*.*", "\\WORK\\", "*.*"},
               {"C:*.TXT", "C:", "*.TXT"},
               {"*.*", "", "*.*"},
               {"\\", "\\", ""},
               {"D:\\", "D:\\", ""}};
  for (const Case& c : cases) {
    SearchPath split = split_search_path(c.path);
    EXPECT_EQ(split.dir, c.dir) << c.path;
    EXPECT_EQ(split.pattern, c.pattern) << c.path;
  }
}

// The walk asks for every name; any other pattern names one entry.
TEST(FitsPattern, EveryNameOrOneRegardlessOfCase) {
  // "*" and "?" have no meaning of their own here: only the whole pattern "*.*" is special, so "*"
  // does not fit "abc". The row with bytes 0xE9 and 0xC9 shows that case is ignored for a-z alone.
  struct Case {
    const char* name;
    const char* pattern;
    bool fits;
  } cases[] = {
      {"README", "*.*", true},
      {".profile", "*.*", true},
      {"Report.txt", "REPORT.TXT", true},
      {"Report.txt", "REPORT.TX", false},
      {"x", "", false},
      {"\xe9t\xe9", "\xc9T\xc9", false},
      {"abc", "*", false},
      {"abc", "a?c", false},
  };
  for (const Case& c : cases) EXPECT_EQ(fits_pattern(c.name, c.pattern), c.fits) << c.name;
}

// Mask 0x32 asks for hidden, directory and archive; 0x37 adds read-only and system. Neither has
// the label bit 0x08, so a label is refused even under 0x37. A directory that is also a system
// entry needs both bits: 0x32 refuses it, 0x37 delivers it when hidden as well.
TEST(MaskDelivers, HiddenSystemDirectoryAndLabelMustBeAsked) {
  struct Case {
    uint8_t mask, attribute;
    bool delivered;
  } cases[] = {
      {0x00, kArchive | kReadOnly, true},  {0x00, kHidden, false},
      {0x32, kHidden | kArchive, true},    {0x32, kSystem | kArchive, false},
      {0x32, kDirectory | kSystem, false}, {0x37, kDirectory | kSystem | kHidden, true},
      {0x02, kDirectory, false},           {0x37, kVolumeLabel | kArchive, false},
      {0x08, kVolumeLabel, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mask_delivers(c.mask, c.attribute), c.delivered)
        << int(c.mask) << " " << int(c.attribute);
  }
}

}  // namespace
}  // namespace pwk
