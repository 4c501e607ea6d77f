// The names of a CD's files: the DOS name of each kind of identifier, Joliet identifiers in
// UTF-8, and which long names may stand for a host name.
#include "platform/dos/disk/iso9660/iso_names.h"

#include <gtest/gtest.h>

namespace pwk {
namespace {

TEST(IsoNames, DosNameOfEachKindOfIdentifier) {
  const struct {
    std::string_view identifier, dos_name;
  } cases[] = {
      {"LOAN.DOC;1", "LOAN.DOC"},
      {"README.;1", "README"},  // no extension: the dot before the version dropped
      {"README;1", "README"},
      {"LETTERS", "LETTERS"},  // a directory has no version
      {"ENTRY_NUMBER_21_WITH_A_LONG.TXT;1", "ENTRY_NUMBER_21_WITH_A_LONG.TXT"},  // level 2 whole
      {"lower.txt;1", "lower.txt"},                                              // as recorded
      {"A..;1", "A."},  // one trailing dot dropped
      {"NAME;2;3", "NAME"},
      {";1", ""},
      {".;1", ""},
      {"..", ""},
      {"...;1", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dos_name_of_identifier(c.identifier), c.dos_name) << c.identifier;
  }
}

TEST(IsoNames, JolietIdentifiersInUtf8) {
  using namespace std::string_view_literals;
  EXPECT_EQ(utf8_of_joliet("\0R\0e\0a\0d\0M\0e"sv), "ReadMe");
  EXPECT_EQ(utf8_of_joliet("\0a\0.\0t\0x\0t\0;\0001"sv), "a.txt");
  EXPECT_EQ(utf8_of_joliet("\0n\0a\0\xEF\0v\0e"sv), "na\xC3\xAFve");
  EXPECT_EQ(utf8_of_joliet("\x20\xAC"sv), "\xE2\x82\xAC");
  EXPECT_EQ(utf8_of_joliet("\xD8\x3D\xDE\x00"sv), "\xF0\x9F\x98\x80");  // a surrogate pair
  EXPECT_EQ(utf8_of_joliet("\xD8\x3D\0a"sv), "");                       // a lone surrogate
  EXPECT_EQ(utf8_of_joliet("\xDE\x00"sv), "");
  EXPECT_EQ(utf8_of_joliet("\0a\0"sv), "");  // an odd number of bytes
}

TEST(IsoNames, LongNamesThatMayStandForHostNames) {
  using namespace std::string_view_literals;
  for (const std::string_view name : {"Loan.doc"sv, "naïve café.txt"sv, ".hidden"sv, "a b"sv,
                                      "\xF0\x9F\x98\x80"sv, "\xC2\xA0"sv}) {
    EXPECT_TRUE(is_host_name(name)) << name;
  }
  const std::string too_long(256, 'n');
  for (const std::string_view name :
       {""sv, "."sv, ".."sv, "a/b"sv, "a\\b"sv, "tab\there"sv, "nul\0"sv, "del\x7F"sv,
        "csi\xC2\x9B"sv, "c1\xC2\x80"sv, "\xFF"sv, "\xC0\xAF"sv, "\xED\xA0\x80"sv, "cut\xE2\x82"sv,
        std::string_view(too_long)}) {
    EXPECT_FALSE(is_host_name(name)) << name;
  }
}

}  // namespace
}  // namespace pwk
