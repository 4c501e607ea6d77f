// Directory entries decoded from bytes laid out by hand, for what the tools never write: long
// names broken in every way a damaged or hostile disk can break them, characters beyond
// the tools' reach, and the first-byte rules of DOS.
#include "platform/dos/disk/fat/fat_directory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pwk {
namespace {

using Bytes = std::vector<uint8_t>;

// A short entry for `name` (11 bytes, blank-padded as stored).
Bytes short_entry(const std::string& name, uint8_t attribute = 0x20, uint8_t case_bits = 0,
                  uint32_t cluster = 2, uint32_t size = 1) {
  Bytes entry(32, 0);
  std::copy(name.begin(), name.end(), entry.begin());
  entry[11] = attribute;
  entry[12] = case_bits;
  entry[20] = static_cast<uint8_t>(cluster >> 16);
  entry[21] = static_cast<uint8_t>(cluster >> 24);
  entry[26] = static_cast<uint8_t>(cluster);
  entry[27] = static_cast<uint8_t>(cluster >> 8);
  for (int i = 0; i < 4; ++i) entry[28 + i] = static_cast<uint8_t>(size >> (8 * i));
  return entry;
}

// The long-name parts of `units` for the short name `name`, last part first as on disk.
std::vector<Bytes> long_name_parts(const std::u16string& units, const std::string& name) {
  static constexpr int kOffsets[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
  std::u16string padded = units;
  if (padded.size() % 13) padded += u'\0';
  while (padded.size() % 13) padded += u'\xFFFF';
  const int count = static_cast<int>(padded.size() / 13);
  const uint8_t checksum = short_name_checksum(reinterpret_cast<const uint8_t*>(name.data()));
  std::vector<Bytes> parts;
  for (int number = count; number >= 1; --number) {
    Bytes part(32, 0);
    part[0] = static_cast<uint8_t>(number | (number == count ? 0x40 : 0));
    part[11] = 0x0F;
    part[13] = checksum;
    for (int i = 0; i < 13; ++i) {
      const char16_t unit = padded[(number - 1) * 13 + i];
      part[kOffsets[i]] = static_cast<uint8_t>(unit);
      part[kOffsets[i] + 1] = static_cast<uint8_t>(unit >> 8);
    }
    parts.push_back(part);
  }
  return parts;
}

Bytes joined(const std::vector<Bytes>& entries) {
  Bytes bytes;
  for (const Bytes& entry : entries) bytes.insert(bytes.end(), entry.begin(), entry.end());
  return bytes;
}

std::vector<Bytes> with_entry(std::vector<Bytes> parts, const Bytes& entry) {
  parts.push_back(entry);
  return parts;
}

std::vector<FatEntry> decode(const Bytes& bytes, bool fat32 = false) {
  DirectoryDecoder decoder(fat32);
  std::vector<FatEntry> entries;
  decoder.decode(bytes.data(), bytes.size(), entries);
  return entries;
}

const std::string kShort = "LETTER~1DOC";

// Which name each way of writing (or breaking) a long name gives the entry it stands before.
TEST(DirectoryDecoder, LongNameTakenOnlyWhenWholeAndMatching) {
  const std::vector<Bytes> letter = long_name_parts(u"Letter to the bank.doc", kShort);
  std::vector<Bytes> reversed(letter.rbegin(), letter.rend());
  std::vector<Bytes> gap = letter;
  gap.erase(gap.begin() + 1);
  std::vector<Bytes> deleted_between = letter;
  deleted_between.push_back(short_entry("\xE5OLD    TXT"));
  std::vector<Bytes> wrong_checksum = letter;
  for (Bytes& part : wrong_checksum) part[13] ^= 1;
  std::vector<Bytes> bad_number = long_name_parts(u"x", kShort);
  bad_number[0][0] = 0x40 | 21;
  std::vector<Bytes> part_zero = letter;
  part_zero.push_back(part_zero.back());
  part_zero.back()[0] = 0x20;  // part 0, and not the end mark a 0 byte would be
  struct Case {
    const char* what;
    std::vector<Bytes> entries;
    std::string long_name;
  };
  const Case cases[] = {
      {"whole", with_entry(letter, short_entry(kShort)), "Letter to the bank.doc"},
      {"exactly 13 units, no end unit",
       with_entry(long_name_parts(u"Thirteen.unit", kShort), short_entry(kShort)), "Thirteen.unit"},
      {"a character past the basic plane",
       with_entry(long_name_parts(u"emoji \U0001F600.txt", kShort), short_entry(kShort)),
       "emoji \xF0\x9F\x98\x80.txt"},
      {"a lone surrogate",
       with_entry(long_name_parts(u"bad \xD800.txt", kShort), short_entry(kShort)),
       "bad \xEF\xBF\xBD.txt"},
      {"parts in the wrong order", with_entry(reversed, short_entry(kShort)), "LETTER~1.DOC"},
      {"a part missing", with_entry(gap, short_entry(kShort)), "LETTER~1.DOC"},
      {"a deleted entry between", with_entry(deleted_between, short_entry(kShort)), "LETTER~1.DOC"},
      {"the checksum of another name", with_entry(wrong_checksum, short_entry(kShort)),
       "LETTER~1.DOC"},
      {"more than 20 parts", with_entry(bad_number, short_entry(kShort)), "LETTER~1.DOC"},
      {"a part numbered 0 after the whole name", with_entry(part_zero, short_entry(kShort)),
       "LETTER~1.DOC"},
      {"a slash", with_entry(long_name_parts(u"a/b.doc", kShort), short_entry(kShort)),
       "LETTER~1.DOC"},
      {"a backslash", with_entry(long_name_parts(u"a\\b.doc", kShort), short_entry(kShort)),
       "LETTER~1.DOC"},
      {"an escape", with_entry(long_name_parts(u"\x1B[2J.doc", kShort), short_entry(kShort)),
       "LETTER~1.DOC"},
      {"a delete", with_entry(long_name_parts(u"a\x7F.doc", kShort), short_entry(kShort)),
       "LETTER~1.DOC"},
      {"a C1 control that terminals take as CSI",
       with_entry(long_name_parts(u"\u009B2J.doc", kShort), short_entry(kShort)), "LETTER~1.DOC"},
      {"a C1 control, the first",
       with_entry(long_name_parts(u"a\x80.doc", kShort), short_entry(kShort)), "LETTER~1.DOC"},
      {"the first character past the C1 controls",
       with_entry(long_name_parts(u"a\xA0.doc", kShort), short_entry(kShort)), "a\xC2\xA0.doc"},
      {"a dot-dot", with_entry(long_name_parts(u"..", kShort), short_entry(kShort)),
       "LETTER~1.DOC"},
      {"before a volume label",
       with_entry(long_name_parts(u"Label", kShort), short_entry(kShort, 0x08)), "LETTER~1.DOC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<FatEntry> entries = decode(joined(c.entries));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "LETTER~1.DOC");
    EXPECT_EQ(entries[0].long_name, c.long_name);
  }
}

// A long name is gathered anew for each entry: an entry whose own long name lacks parts gets
// none of the whole one before it, though its last part carries its own checksum.
TEST(DirectoryDecoder, NoPartsOfAnEarlierLongName) {
  const std::string other = "REPORT~1TXT";
  std::vector<Bytes> entries =
      with_entry(long_name_parts(u"Letter to the bank.doc", kShort), short_entry(kShort));
  const std::vector<Bytes> report = long_name_parts(u"Report for the board.txt", other);
  ASSERT_EQ(report.size(), 2u);
  entries.push_back(report.front());  // its last part only, numbered 2
  entries.push_back(short_entry(other));
  const std::vector<FatEntry> decoded = decode(joined(entries));
  ASSERT_EQ(decoded.size(), 2u);
  EXPECT_EQ(decoded[0].long_name, "Letter to the bank.doc");
  EXPECT_EQ(decoded[1].long_name, "REPORT~1.TXT");
}

// The parts of a long name may lie in the cluster before its entry's.
TEST(DirectoryDecoder, LongNameAcrossTwoClusters) {
  const Bytes parts = joined(long_name_parts(u"Letter to the bank.doc", kShort));
  const Bytes entry = short_entry(kShort);
  DirectoryDecoder decoder(false);
  std::vector<FatEntry> entries;
  EXPECT_FALSE(decoder.decode(parts.data(), parts.size(), entries));
  EXPECT_FALSE(decoder.decode(entry.data(), entry.size(), entries));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].long_name, "Letter to the bank.doc");
}

// Deleted entries are left out, a name whose first byte is E5h keeps 05h there, nothing past
// the end mark is read, and the case bits lower the shown name where no long name stands.
TEST(DirectoryDecoder, FirstByteRulesAndCaseBits) {
  const Bytes bytes = joined({
      short_entry("\xE5"
                  "DELETEDTXT"),
      short_entry("\x05"
                  "NDERUNGTXT"),
      short_entry("README  TXT", 0x20, 0x18),
      short_entry("MAKEFILE   ", 0x20, 0x08),
      short_entry("NOTES   TXT", 0x20, 0x10),
      short_entry("MY DISK    ", 0x08, 0x18),
      short_entry(".          ", 0x10),
      short_entry("..         ", 0x10),
      Bytes(32, 0),
      short_entry("PAST    END"),
  });
  DirectoryDecoder decoder(false);
  std::vector<FatEntry> entries;
  EXPECT_TRUE(decoder.decode(bytes.data(), bytes.size(), entries));
  std::vector<std::pair<std::string, std::string>> names;
  for (const FatEntry& entry : entries) names.emplace_back(entry.name, entry.long_name);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"\xE5NDERUNG.TXT", "\xCF\x83NDERUNG.TXT"},  // E5h shows as a small sigma
      {"README.TXT", "readme.txt"},
      {"MAKEFILE", "makefile"},
      {"NOTES.TXT", "NOTES.txt"},
      {"MY DISK", "MY DISK"},
      {".", "."},
      {"..", ".."},
  };
  EXPECT_EQ(names, expected);
}

// Blanks and NULs that trail the name or the extension are padding (some tools write NULs
// there); elsewhere they are the name's own.
TEST(DirectoryDecoder, BlanksAndNulsPadTheNameAndTheExtension) {
  struct Case {
    std::string stored;  // the 11 bytes
    std::string name;
  };
  const Case cases[] = {
      {std::string("NAME     \0\0", 11), "NAME"},
      {std::string("NAME\0\0\0\0\0\0\0", 11), "NAME"},
      {std::string("NAME\0\0\0\0T\0\0", 11), "NAME.T"},
      {std::string("NAME    T \0", 11), "NAME.T"},
      {std::string("A B     T X", 11), "A B.T X"},
      {std::string("A\0B     TXT", 11), std::string("A\0B.TXT", 7)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<FatEntry> entries = decode(short_entry(c.stored));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, c.name);
  }
}

// The high word of the first cluster counts on FAT32 only; elsewhere it may hold other things.
TEST(DirectoryDecoder, HighClusterWordOnFat32Only) {
  const Bytes entry = short_entry("DATA    BIN", 0x20, 0, 0x00120034, 7);
  EXPECT_EQ(decode(entry, true)[0].first_cluster, 0x00120034u);
  EXPECT_EQ(decode(entry, false)[0].first_cluster, 0x0034u);
  EXPECT_EQ(decode(entry, true)[0].size, 7u);
  EXPECT_EQ(decode(entry, true)[0].attribute, 0x20);
}

}  // namespace
}  // namespace pwk
