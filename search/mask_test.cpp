/*
 * Checks mask compilation and name matching against tables of cases. Two tests go from a mask to
 * the names it accepts and rejects, comparing the expanded text and the two patterns on the way. A
 * third goes from a found name to its 8.3 key, its extension and the masks that should or should
 * not fit it, and the last reads extensions alone. Masks reach name_matches through one helper
 * that compiles a fresh copy each time, since compilation rewrites the text in place.
 */
#include "search/mask.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pwk {
namespace {

// The mask `text` as compile_mask leaves it.
FileMask compiled(std::string_view text) {
  FileMask mask;
  // compile_mask does not raise letters, while name_matches raises those of the name, so the masks
  // in the tables must be upper case already. None is longer than 12 characters, the capacity of
  // file_mask.
  mask.file_mask.assign(text);
  compile_mask(mask);
  return mask;
}

// One mask with its compiled form; the patterns stay empty in the table when `substring` is true.
struct MaskCase {
  std::string mask;      // as compile_mask receives it
  std::string expanded;  // file_mask afterwards
  bool substring;
  std::string name_pattern, ext_pattern;
  std::vector<std::string> accepts, rejects;
};

void check_mask(const MaskCase& c) {
  SCOPED_TRACE("mask \"" + c.mask + "\"");
  const FileMask file_mask = compiled(c.mask);
  EXPECT_EQ(file_mask.file_mask.view(), c.expanded);
  EXPECT_EQ(file_mask.substring_mode, c.substring);
  // compile_mask returns before it cuts the patterns of a fragment mask, so they say nothing
  // there.
  if (!c.substring) {
    EXPECT_EQ(file_mask.name_pattern.view(), c.name_pattern);
    EXPECT_EQ(file_mask.ext_pattern.view(), c.ext_pattern);
  }
  for (const std::string& name : c.accepts) EXPECT_TRUE(name_matches(file_mask, name)) << name;
  for (const std::string& name : c.rejects) EXPECT_FALSE(name_matches(file_mask, name)) << name;
}

TEST(Mask, WorkedExamples) {
  const std::vector<MaskCase> cases = {
      {"L*.DOC",
       "L???????.DOC",
       false,
       "L???????",
       "DOC",
       {"LETTER.DOC", "L.DOC", "LISTING.DOC"},
       {"LETTER", "LIST.DO", "LETTER.TXT", "MEMO.DOC"}},
      {"*.C",
       "????????.C",
       false,
       "????????",
       "C",
       {"MAIN.C", "C.C"},
       {"MAIN.CPP", "MAIN.H", "MAKEFILE"}},
      {"AB*",
       "AB??????",
       false,
       "AB??????",
       "",
       {"AB", "ABC", "ABCDEFGH"},
       {"ABC.TXT", "A", "XAB"}},
      {"LOSTFILE.*",
       "LOSTFILE.???",
       false,
       "LOSTFILE",
       "???",
       {"LOSTFILE", "LOSTFILE.TXT", "LOSTFILE.C"},
       {"LOSTFIL.TXT", "LOST.TXT"}},
      {"NAME.", "NAME.", false, "NAME", "", {"NAME"}, {"NAME.TXT", "NAMES", "NAM"}},
      {"READ",
       "READ",
       true,
       "",
       "",
       {"README.TXT", "BREAD.ME", "XREADY", "RE.ADX", "READ"},
       {"REDO.TXT", "REA.TXT"}},
      {"LOST*.*",
       "LOST????.???",
       false,
       "LOST????",
       "???",
       {"LOST", "LOSTFILE", "LOST.TXT", "LOSTFILE.C"},
       {"LOS.TXT"}},
      {"A*B.TXT",
       "A???????.TXT",
       false,
       "A???????",
       "TXT",
       {"A.TXT", "AB.TXT", "AXB.TXT"},
       {"B.TXT", "AB.DOC"}},
      {"L*.D*",
       "L???????.D??",
       false,
       "L???????",
       "D??",
       {"LETTER.DOC", "L.D", "LIST.DAT"},
       {"LETTER.TXT", "LETTER"}},
      {"*", "????????", false, "????????", "", {"A", "MAKEFILE", "README"}, {"A.B", "README.TXT"}},
      {"*.",
       "????????.",
       false,
       "????????",
       "",
       {"A", "MAKEFILE", "README"},
       {"A.B", "README.TXT"}},
      {"*X", "?X??????", false, "?X??????", "", {"AX", "AXE"}, {"X", "AXB.C"}},
      {"X.*A", "X.?A?", false, "X", "?A?", {"X.BA", "X.BAC"}, {"X.A"}},
      {"A*B*", "A?B*????", false, "A?B*????", "", {}, {"AB", "AXB", "AXBY", "AXB.C"}},
      {"?.C", "?.C", false, "?", "C", {"C.C", "X.C"}, {"AB.C", "C"}},
      {"A?C", "A?C", false, "A?C", "", {"ABC", "A1C"}, {"AC", "ABCD", "ABC.TXT"}},
      {"AB?", "AB?", false, "AB?", "", {"AB", "ABC"}, {"ABCD", "AB.C"}},
      {".TXT", ".TXT", false, "", "TXT", {}, {"A.TXT", "TXT", "X"}},
  };
  for (const MaskCase& c : cases) check_mask(c);
}

TEST(Mask, EdgeCases) {
  // The empty mask is found at start 0 without comparing a character. ABCDEFGH.IJK has 11
  // characters once its dot is out, so a fragment of 12 has no start to try. In ABCDEFGHIJ.* the
  // star is already the 12th character, which leaves an extension pattern of one place.
  const std::vector<MaskCase> cases = {
      // A pattern ending in a backslash leaves an empty mask: every name.
      {"", "", true, "", "", {"A", "README.TXT", "Some long name.html"}, {}},
      // Twelve characters are more than an 8.3 name holds without its dot; a long name can.
      {"ABCDEFGHIJKL",
       "ABCDEFGHIJKL",
       true,
       "",
       "",
       {"abcdefghijkl.txt"},
       {"ABCDEFGH.IJK", "ABCDEFGHIJK"}},
      // More than 8 characters before the star: the split keeps the first 8.
      {"ABCDEFGHI*", "ABCDEFGHI?", false, "ABCDEFGH", "", {"ABCDEFGH"}, {"ABCDEFG", "ABCDEFGH.X"}},
      {"ABCDEFGHI*.T", "ABCDEFGHI.T", false, "ABCDEFGH", "T", {"ABCDEFGH.T"}, {"ABCDEFG.T"}},
      // Stars in both parts: all from the first star to the dot goes, a second star with it.
      {"A*X*.C*", "A???????.C??", false, "A???????", "C??", {"A.C", "AB.CPP"}, {"A.H"}},
      // Appends past the 12th character of a star in the extension are lost.
      {"ABCDEFGHIJ.*",
       "ABCDEFGHIJ.?",
       false,
       "ABCDEFGH",
       "?",
       {"ABCDEFGH", "ABCDEFGH.X"},
       {"ABCDEFGH.XY"}},
  };
  for (const MaskCase& c : cases) check_mask(c);
}

// Long and mixed-case names: the mask that spells a name's key accepts it, and the key's
// extension is what the exclusion list compares.
TEST(Mask, LongAndMixedCaseNamesMatchThroughTheirKeys) {
  struct NameCase {
    std::string name, key, extension;
    std::vector<std::string> accepts, rejects;
  };
  // archive.tar.gz has two dots, so its last one gives GZ, and ARCHIVETAR is cut to ARCHIVET.
  // Fragments search the full name instead, less its first dot: archivetar.gz holds ARCHIVETAR but
  // not TARGZ.
  const std::vector<NameCase> cases = {
      {"Letterhead.doc",
       "LETTERHE.DOC",
       ".DOC",
       {"L*.DOC", "LETTERHE.*", "LETTERHEAD", "HEADDOC"},
       {"L*", "L*.TXT", "LETTERHEAD.D", "LETTERHE.DO"}},
      {"archive.tar.gz",
       "ARCHIVET.GZ",
       ".GZ",
       {"*.GZ", "ARCHIVET.G?", "ARCHIVETAR"},
       {"*.TAR", "ARCHIVE.GZ", "TARGZ"}},
      {"package.json", "PACKAGE.JSO", ".JSO", {"*.JSON", "*.JS?", "P*.J*"}, {"*.JS", "PACKAGE."}},
      {".bashrc", "BASHRC", "", {"*", "B*", "BASHRC"}, {"*.BAS", ".BASHRC", "B*.*X"}},
      {".foo", "FOO", "", {"F*", "???"}, {"*.FOO", "??"}},
      {"foo.", "FOO", "", {"FOO.", "F*.*"}, {"FO.", "*.?X"}},
      {"My File.", "MYFILE", "", {"M?F*"}, {"MY F*"}},
      {"a.b.c", "AB.C", ".C", {"A*.C", "AB.C"}, {"A.*", "A.B"}},
      {"verylongname", "VERYLONG", "", {"VERY*", "VERYLONGNAME"}, {"VERYLONG.X", "*.*X"}},
      {"My Letter.txt", "MYLETTER.TXT", ".TXT", {"M*.TXT", "Y LETTERTXT"}, {"MY*.DOC"}},
      // Valid 8.3 names once raised follow the name's own dot, blanks included.
      {"ReadMe.Txt", "README.TXT", ".TXT", {"R*.TXT", "README.???", "DMET"}, {"README."}},
      {"My File.c", "MY FILE.C", ".C", {"MY*.C", "MY F???.C"}, {"MYFILE.C"}},
      {"x.tar", "X.TAR", ".TAR", {"?.T*"}, {"X.TA"}},
      {"MAKEFILE", "MAKEFILE", "", {"MAKE*", "AKEF"}, {"MAKE*.?X"}},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE("name \"" + c.name + "\"");
    EXPECT_EQ(name_extension(c.name).view(), c.extension);
    std::vector<std::string> accepting = c.accepts;
    // A key without a dot would compile to a fragment, which also fits longer names. The added dot
    // makes BASHRC the pattern of a whole name part with no extension; with no question marks in
    // it, only exactly that key passes.
    accepting.push_back(c.key.find('.') == std::string::npos ? c.key + "." : c.key);
    for (const std::string& mask : accepting) {
      EXPECT_TRUE(name_matches(compiled(mask), c.name)) << mask;
    }
    for (const std::string& mask : c.rejects) {
      EXPECT_FALSE(name_matches(compiled(mask), c.name)) << mask;
    }
  }
}

TEST(Mask, ExtensionOfAShortNameRunsFromItsDot) {
  EXPECT_EQ(name_extension("LETTER.DOC").view(), ".DOC");
  EXPECT_EQ(name_extension("A.B").view(), ".B");
  // A name without an extension gives an empty text, not a lone dot.
  EXPECT_EQ(name_extension("README").view(), "");
}

}  // namespace
}  // namespace pwk
