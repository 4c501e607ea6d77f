// The CD image reader on damaged images: bytes of an image genisoimage made patched, each
// damage giving its own error where it is met (listing, entering, reading), what stands before
// it still listed, and never a hang or a read outside the image; images that cannot be opened
// refused with their reason. And two forms the tools do not make, read right: a file recorded
// in two sections, and an interleaved file.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include "platform/dos/disk/image_tools_testing.h"
#include "platform/dos/disk/iso9660/iso_file.h"
#include "platform/dos/disk/iso9660/iso_image.h"
#include "platform/dos/disk/iso9660/iso_image_testing.h"
#include "platform/dos/dos.h"

namespace pwk {
namespace {

namespace fs = std::filesystem;

// Makes small CD images with genisoimage, patches chosen bytes in a copy, and compares what the
// reader reports with what the patch should cause. MadeImage reaches descriptors and records by
// plain offsets in its byte string, so a patch does not lean on the reader being tested. For
// damage met on a walk, outcome_of boils the walk down to its first error and the long names it
// listed; images refused at opening are compared by their reason, and the rewritten valid images
// by the bytes read from them.
constexpr uint32_t kSector = 2048;

// A record of a directory in an image's bytes, by where it stands.
struct Record {
  // Offset in the image's bytes of the record's first byte, its length. Other fields are reached
  // by adding to it: 2 extent, 10 data length, 25 flags, 26 file unit size, 27 interleave gap, 32
  // name length, 33 name.
  std::size_t at = 0;
};

// An image genisoimage made of a small tree, as bytes to patch, with ways to find its records
// that know nothing of the reader.
class MadeImage {
 public:
  MadeImage(const ScratchFolder& scratch, const std::vector<std::string>& options) {
    const fs::path tree = scratch / "tree";
    // A second image made in the same scratch folder reuses the tree, so both hold the same files;
    // made.iso is overwritten, which does no harm as the first image's bytes are already in
    // memory.
    if (!fs::exists(tree)) {
      const auto put = [&](const std::string& name, const std::string& contents) {
        fs::create_directories((tree / name).parent_path());
        std::ofstream(tree / name, std::ios::binary) << contents;
      };
      // A fixed seed gives the same contents on every run. The 102400 bytes are exactly 50
      // sectors, a number the interleaving test counts on, and random bytes make a wrong sector
      // show up in a comparison.
      std::mt19937 random(7);
      std::string big(102400, '\0');
      for (char& byte : big) byte = static_cast<char>(random());
      put("BIG.BIN", big);
      put("DOCS/X.TXT", "x");
      put("LETTERS/Loan.doc", "The loan, paid in CASH.\r\n");
      put("LETTERS/OLD/A.TXT", "old");
      put("ReadMe", "Read me first.\n");
      // Sixty records of at least 44 bytes (33 fixed and 11 of name for "FILE0.TXT;1") need more
      // than one 2048-byte sector, so this directory has a last record in its first sector with
      // others after it.
      for (int i = 0; i < 60; ++i) put("MANY/FILE" + std::to_string(i) + ".TXT", "many");
    }
    const std::string image = (scratch / "made.iso").string();
    std::vector<std::string> command = {"genisoimage", "-quiet", "-o", image};
    command.insert(command.end(), options.begin(), options.end());
    command.push_back(tree.string());
    must_run(command);
    bytes = file_bytes(image);
  }

  uint32_t u32(std::size_t at) const {
    // The top byte is made unsigned before its shift, since 0x80 or more shifted by 24 does not
    // fit an int.
    return static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8 |
           static_cast<uint8_t>(bytes[at + 2]) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])) << 24;
  }
  // A number in both byte orders, as the records keep them.
  void put_both(std::size_t at, uint32_t value) {
    // Little-endian goes into the first four bytes and big-endian into the last four: 0x0102
    // becomes 02 01 00 00 00 00 01 02. Both halves change together, so they never contradict each
    // other in a patched record.
    for (int i = 0; i < 4; ++i) {
      bytes[at + i] = static_cast<char>(value >> 8 * i);
      bytes[at + 7 - i] = static_cast<char>(value >> 8 * i);
    }
  }

  // The sector of the volume descriptor of `type` (1 primary, 2 Joliet).
  std::size_t descriptor(int type) const {
    // Descriptors stand one to a sector from sector 16 on. The loop has no end of its own: when
    // the type is absent, at() throws once the offset passes the image.
    for (std::size_t at = 16 * kSector;; at += kSector) {
      if (bytes.at(at) == type) return at;
    }
  }
  uint32_t volume_blocks() const { return u32(descriptor(1) + 80); }
  // The descriptor holds a copy of the root's directory record at offset 156, so it can be used
  // like a record found in a directory. Type 2 leads into the Joliet tree.
  Record root(int type = 1) const { return {descriptor(type) + 156}; }

  // The record named `identifier` (as recorded) in the directory `directory` is.
  Record find(const Record& directory, std::string_view identifier) const {
    // Walks the directory's extent record by record, each length leading to the next. Identifiers
    // are compared as raw bytes, so the caller gives the version too ("README.;1"), or two bytes a
    // character for Joliet.
    const std::size_t start = std::size_t{extent(directory)} * kSector;
    const std::size_t end = start + u32(directory.at + 10);
    for (std::size_t at = start; at < end;) {
      const auto length = static_cast<uint8_t>(bytes[at]);
      if (length == 0) {
        // A record does not cross a sector's end, and a zero length marks the unused rest of a
        // sector, so the walk goes on at the next one: from offset 42900, in sector 20, to 43008.
        at = (at / kSector + 1) * kSector;
        continue;
      }
      const auto name_length = static_cast<uint8_t>(bytes[at + 32]);
      if (std::string_view(bytes).substr(at + 33, name_length) == identifier) return {at};
      at += length;
    }
    throw std::runtime_error("no record " + std::string(identifier));
  }
  // The last record that begins in the first sector of `directory`.
  Record last_in_first_sector(const Record& directory) const {
    const std::size_t start = std::size_t{extent(directory)} * kSector;
    std::size_t last = start;
    // Stops at the zero that fills the sector's rest, or at its end when the records fill it
    // exactly.
    for (std::size_t at = start; at < start + kSector && bytes[at] != 0;) {
      last = at;
      at += static_cast<uint8_t>(bytes[at]);
    }
    return {last};
  }
  uint32_t extent(const Record& record) const { return u32(record.at + 2); }
  // Where the record's System Use area begins.
  std::size_t system_use(const Record& record) const {
    const auto name_length = static_cast<uint8_t>(bytes[record.at + 32]);
    // A name of even length is followed by a pad byte, which keeps the area at an even offset from
    // the record: the 9 bytes of "README.;1" end at 42 with no pad, while 8 bytes end at 41 and
    // need one.
    return record.at + 33 + name_length + (name_length % 2 == 0 ? 1 : 0);
  }

  std::unique_ptr<IsoImage> open(std::string& reason) const {
    // The reader gets its own copy of the bytes, so patching this object later does not reach an
    // image already open.
    return open_iso_image(
        std::make_shared<BytesBlockSource>(std::vector<uint8_t>(bytes.begin(), bytes.end())),
        reason);
  }

  std::string bytes;
};

// A System Use entry.
std::string susp_entry(const char* signature, std::string data) {
  // The length byte counts the four bytes of signature, length and version as well, so an entry
  // without data has length 4, and data can be at most 251 bytes.
  return std::string(signature, 2) + static_cast<char>(4 + data.size()) + '\1' + data;
}
std::string both_orders(uint32_t value) {
  std::string bytes(8, '\0');
  // The same layout as put_both writes, as a string to build entries and records from.
  for (int i = 0; i < 4; ++i) bytes[i] = bytes[7 - i] = static_cast<char>(value >> 8 * i);
  return bytes;
}
std::string continuation(uint32_t block, uint32_t offset, uint32_t length) {
  // Three numbers of 8 bytes and the 4-byte head make 28 bytes, the length that the cases below
  // give for an area holding just this entry.
  return susp_entry("CE", both_orders(block) + both_orders(offset) + both_orders(length));
}
// Puts `entries` at the start of a record's System Use area and pads the rest of it.
void replace_system_use(MadeImage& image, const Record& record, const std::string& entries) {
  const std::size_t start = image.system_use(record);
  // What the record's own length leaves from the start of the area to the record's end; the record
  // is not made longer, so the ones after it stay in place.
  const std::size_t room = record.at + static_cast<uint8_t>(image.bytes[record.at]) - start;
  // Four more bytes are needed for the padding entry's head. The assertion leaves only this
  // helper, with the image unpatched and the test marked as failed.
  ASSERT_GE(room, entries.size() + 4);
  image.bytes.replace(start, entries.size(), entries);
  image.bytes.replace(start + entries.size(), 4, susp_entry("PD", ""));
  // Stretches the padding entry over the remaining bytes, so that nothing of the old entries is
  // parsed: with room for 60 and 28 bytes of entries, its length becomes 32.
  image.bytes[start + entries.size() + 2] = static_cast<char>(room - entries.size());
}

// Where a damage was met: the DOS path of the item whose entering, listing or reading failed
// ("\" for the root's listing), and the error; the paths read.
struct Outcome {
  // Stays empty, with the error kNone, when the whole walk met no damage.
  std::string where;
  IsoError error = IsoError::kNone;
  std::map<std::string, std::string> long_names;  // of each DOS path read
};

Outcome outcome_of(const IsoImage& iso) {
  Outcome outcome;
  for (const IsoItem& item : read_whole_iso(iso, true)) {
    // Only the first error is kept; later ones do not replace it, so a row's `where` is the first
    // place the walk met.
    if (item.error != IsoError::kNone && outcome.error == IsoError::kNone) {
      outcome.where = item.dos_path;
      outcome.error = item.error;
    }
    // Items that failed are entered as well, so a path in this map shows that it was listed, not
    // that its data could be read.
    if (item.path != "/") outcome.long_names[item.dos_path] = item.entry.long_name;
  }
  return outcome;
}

// A row of the damage table. An empty `where` with kNone means that the patch must cause no error
// and only change which long name is given.
struct Damage {
  const char* name;
  bool rock_ridge;  // made with Rock Ridge, else with Joliet
  // Changes a copy of the image made for this row alone.
  std::function<void(MadeImage&)> patch;
  const char* where;
  IsoError error;
  // A DOS path still read, and the long name it has then.
  const char* still_read;
  const char* long_name;
};

TEST(IsoDamage, EachDamageIsItsOwnErrorWhereItIsMet) {
  if (find_tool("genisoimage").empty()) GTEST_SKIP() << "genisoimage is not installed";
  const ScratchFolder scratch;
  const MadeImage rock_ridge(scratch, {"-R"});
  const MadeImage joliet(scratch, {"-J"});
  // root() means the primary tree unless told otherwise, so a patch through this helper leaves the
  // Joliet tree whole even in the image made with Joliet; rows that damage Joliet records ask for
  // root(2).
  const auto in_root = [](MadeImage& image, std::string_view name) {
    return image.find(image.root(), name);
  };
  const auto letters_old = [](MadeImage& image) {
    return image.find(image.find(image.root(), "LETTERS"), "OLD");
  };
  const auto set_length = [](MadeImage& image, const Record& record, int length) {
    // Only the length byte changes and the bytes behind it stay, so every record after this one in
    // the sector is no longer where the length says.
    image.bytes[record.at] = static_cast<char>(length);
  };
  // README's System Use area led on to a continuation area of `first` bytes in the system
  // area (block 0, which no tool uses), where the entries `area` stand.
  const auto continued = [](MadeImage& image, const std::string& area, std::size_t first = 0) {
    // `first` is the length the record gives for its area; 0 means all of `area`. A smaller value
    // lets the reader see only the first bytes, with the rest reachable only through further
    // continuation entries.
    replace_system_use(image, image.find(image.root(), "README.;1"),
                       continuation(0, 0, static_cast<uint32_t>(first ? first : area.size())));
    image.bytes.replace(0, area.size(), area);
  };
  // Two bytes a character, high byte first. The length is given because the text begins with a
  // zero byte, which would otherwise end it at once.
  const std::string joliet_readme("\0R\0e\0a\0d\0M\0e", 12);  // genisoimage gives no version
  const std::vector<Damage> damages = {
      {"a record shorter than its fixed part", false,
       [&](MadeImage& i) { set_length(i, in_root(i, "README.;1"), 33); }, "\\",
       IsoError::kRecordLength, "\\LETTERS\\LOAN.DOC", "Loan.doc"},
      {"a record running past its sector", false,
       [&](MadeImage& i) {
         // Must be the last record of a full sector: only there is the space left small enough for
         // the length below to fit one byte.
         const Record last = i.last_in_first_sector(in_root(i, "MANY"));
         // Two bytes more than the sector has left: a record at offset 2000 of its sector gets
         // length 50 and would end at 2050, past 2048.
         set_length(i, last, static_cast<int>(kSector - last.at % kSector + 2));
       },
       "\\MANY", IsoError::kRecordLength, "\\README", "ReadMe"},
      {"an identifier of no bytes", false,
       [&](MadeImage& i) { i.bytes[in_root(i, "README.;1").at + 32] = 0; }, "\\",
       IsoError::kIdentifierLength, "\\BIG.BIN", "BIG.BIN"},
      {"an identifier longer than its record", false,
       [&](MadeImage& i) { i.bytes[in_root(i, "README.;1").at + 32] = 100; }, "\\",
       IsoError::kIdentifierLength, "\\BIG.BIN", "BIG.BIN"},
      {"a file's extent past the volume", false,
       [&](MadeImage& i) { i.put_both(in_root(i, "README.;1").at + 2, i.volume_blocks() + 1); },
       "\\README", IsoError::kOutsideVolume, "\\LETTERS\\OLD\\A.TXT", "A.TXT"},
      {"an image cut short before a file's data", false,
       [&](MadeImage& i) {
         // The file is moved to the volume's last block and that block is then cut off. The extent
         // still lies inside the volume the descriptor gives, so the error expected is kTruncated
         // and not kOutsideVolume.
         i.put_both(in_root(i, "README.;1").at + 2, i.volume_blocks() - 1);
         i.bytes.resize(std::size_t{i.volume_blocks() - 1} * kSector);
       },
       "\\README", IsoError::kTruncated, "\\LETTERS\\OLD\\A.TXT", "A.TXT"},
      {"a directory's extent past the volume", false,
       [&](MadeImage& i) { i.put_both(in_root(i, "DOCS").at + 2, i.volume_blocks() + 10); },
       "\\DOCS", IsoError::kOutsideVolume, "\\README", "ReadMe"},
      {"a directory naming its parent's extent", false,
       [&](MadeImage& i) { i.put_both(in_root(i, "LETTERS").at + 2, i.extent(i.root())); },
       "\\LETTERS", IsoError::kDirectoryCycle, "\\MANY\\FILE9.TXT", "FILE9.TXT"},
      {"a directory naming an ancestor's extent", false,
       [&](MadeImage& i) { i.put_both(letters_old(i).at + 2, i.extent(i.root())); },
       "\\LETTERS\\OLD", IsoError::kDirectoryCycle, "\\LETTERS\\LOAN.DOC", "Loan.doc"},
      {"a directory naming another's extent", false,
       [&](MadeImage& i) { i.put_both(in_root(i, "DOCS").at + 2, i.extent(letters_old(i))); },
       "\\DOCS", IsoError::kDirectoryCrossLinked, "\\README", "ReadMe"},
      {"two directories naming one extent", false,
       [&](MadeImage& i) {
         // LETTERS takes the extent of DOCS while DOCS stays as it was, so the error is expected
         // at LETTERS and the file in DOCS is still listed.
         i.put_both(in_root(i, "LETTERS").at + 2, i.extent(in_root(i, "DOCS")));
       },
       "\\LETTERS", IsoError::kDirectoryCrossLinked, "\\DOCS\\X.TXT", "X.TXT"},
      {"a directory over 16 MiB", false,
       [&](MadeImage& i) { i.put_both(in_root(i, "DOCS").at + 10, 17 << 20); }, "\\DOCS",
       IsoError::kDirectoryTooLong, "\\README", "ReadMe"},
      {"a directory's last record with more sections to come", false,
       [&](MadeImage& i) { i.bytes[in_root(i, "README.;1").at + 25] |= 0x80; }, "\\",
       IsoError::kSectionsBroken, "\\LETTERS\\LOAN.DOC", "Loan.doc"},
      {"sections going on under another name", false,
       [&](MadeImage& i) { i.bytes[in_root(i, "BIG.BIN;1").at + 25] |= 0x80; }, "\\",
       IsoError::kSectionsBroken, nullptr, nullptr},
      {"an interleave gap without file units", false,
       [&](MadeImage& i) { i.bytes[in_root(i, "README.;1").at + 27] = 1; }, "\\",
       IsoError::kInterleaveGapWithoutUnits, "\\BIG.BIN", "BIG.BIN"},
      {"a Joliet directory record shorter than its fixed part", false,
       [&](MadeImage& i) { set_length(i, i.find(i.root(2), joliet_readme), 20); }, "\\",
       IsoError::kRecordLength, "\\LETTERS\\LOAN.DOC", "LOAN.DOC"},
      {"a Joliet name with a lone surrogate", false,
       [&](MadeImage& i) { i.bytes[i.find(i.root(2), joliet_readme).at + 33] = '\xD8'; }, "",
       IsoError::kNone, "\\README", "README"},
      {"a System Use entry of no bytes", true,
       [&](MadeImage& i) { i.bytes[i.system_use(in_root(i, "README.;1")) + 2] = 0; }, "\\",
       IsoError::kSystemUseLength, "\\README", "README"},
      {"a System Use entry past its area", true,
       [&](MadeImage& i) { i.bytes[i.system_use(in_root(i, "README.;1")) + 2] = '\xFA'; }, "\\",
       IsoError::kSystemUseLength, "\\LETTERS\\LOAN.DOC", "Loan.doc"},
      {"a continuation area that continues in itself", true,
       [&](MadeImage& i) { continued(i, continuation(0, 0, 28)); }, "\\",
       IsoError::kContinuationLoop, "\\README", "README"},
      {"33 continuation areas", true,
       [&](MadeImage& i) {
         std::string area;  // each area of 28 bytes leads on to the next
         // The entry of n = 1 stands at offset 0 and leads to 28, the next leads to 56, and the
         // 34th leads to 952, just behind the last entry. No area is visited twice, so it is the
         // number of areas that fails and not a loop.
         for (uint32_t n = 1; n <= 34; ++n) area += continuation(0, n * 28, 28);
         // With 28 the record's own continuation covers the first entry only; the whole length
         // would turn the chain into one area.
         continued(i, area, 28);
       },
       "\\", IsoError::kContinuationTooLong, "\\README", "README"},
      {"a continuation area over 64 KiB", true,
       [&](MadeImage& i) {
         // Only the length is wrong here: 70000 is over 65536, yet the area still lies inside the
         // volume, as BIG.BIN alone takes 102400 bytes.
         replace_system_use(i, in_root(i, "README.;1"), continuation(0, 0, 70000));
       },
       "\\", IsoError::kContinuationTooLong, "\\README", "README"},
      {"a continuation area past the volume", true,
       [&](MadeImage& i) {
         // Blocks count from 0, so the volume's block count is the number of the first block
         // behind it.
         replace_system_use(i, in_root(i, "README.;1"), continuation(i.volume_blocks(), 0, 28));
       },
       "\\", IsoError::kOutsideVolume, "\\README", "README"},
      {"a Rock Ridge name of 300 bytes", true,
       [&](MadeImage& i) {
         // One entry's length byte cannot count 300 name bytes, so the name comes in two: flag 1
         // says that it goes on in the next NM entry, and flag 0 ends it after 200 + 100 bytes.
         continued(i, susp_entry("NM", '\1' + std::string(200, 'n')) +
                          susp_entry("NM", '\0' + std::string(100, 'm')));
       },
       "\\", IsoError::kLongNameTooLong, "\\README", "README"},
      {"a Rock Ridge name continued in its continuation area", true,
       [&](MadeImage& i) {
         // The 6 bytes are the flag and "Read " with its blank, which must survive the joining:
         // "Read " and "me" give "Read me".
         continued(i, susp_entry("NM", std::string("\1Read ", 6)) +
                          susp_entry("NM", '\0' + std::string("me")));
       },
       "", IsoError::kNone, "\\README", "Read me"},
      {"a Rock Ridge name with a control character", true,
       [&](MadeImage& i) {
         // The length 8 counts the flag byte 0, which would otherwise end the literal, and the
         // control character 7. The name is expected to be dropped without an error, leaving the
         // ISO name README.
         replace_system_use(i, in_root(i, "README.;1"),
                            susp_entry("NM", std::string("\0Read\x07me", 8)));
       },
       "", IsoError::kNone, "\\README", "README"},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.name);
    // A fresh copy for each row, so damages do not add up and genisoimage runs only twice for the
    // table.
    MadeImage image = damage.rock_ridge ? rock_ridge : joliet;
    damage.patch(image);
    std::string reason;
    const std::unique_ptr<IsoImage> iso = image.open(reason);
    // Each image in the table must still open: these damages lie below the volume descriptors and
    // are to be met on the walk.
    ASSERT_TRUE(iso) << reason;
    const Outcome outcome = outcome_of(*iso);
    EXPECT_EQ(outcome.where, damage.where);
    EXPECT_EQ(outcome.error, damage.error) << describe(outcome.error);
    if (damage.still_read) {
      // Asserted before at(), which would throw for a missing path and hide which row failed.
      ASSERT_TRUE(outcome.long_names.contains(damage.still_read)) << damage.still_read;
      EXPECT_EQ(outcome.long_names.at(damage.still_read), damage.long_name);
    }
  }
}

TEST(IsoDamage, ImagesThatHoldNoVolumeAreRefusedWithTheReason) {
  if (find_tool("genisoimage").empty()) GTEST_SKIP() << "genisoimage is not installed";
  const ScratchFolder scratch;
  const MadeImage made(scratch, {"-R"});
  // A row here breaks what opening itself reads, the volume descriptors or the root directory, so
  // no image may come back and the reason must match word for word.
  struct Refusal {
    const char* name;
    std::function<void(MadeImage&)> patch;
    const char* reason;
  };
  const std::vector<Refusal> refusals = {
      {"too short", [](MadeImage& i) { i.bytes.resize(100); },
       "it ends before sector 16, where an ISO 9660 volume begins"},
      {"no descriptor", [](MadeImage& i) { i.bytes[16 * kSector + 1] = 'X'; },
       "it holds no ISO 9660 volume descriptor at sector 16"},
      {"no primary descriptor", [](MadeImage& i) { i.bytes[16 * kSector] = 3; },
       "its volume descriptors hold no primary one"},
      {"blocks of 3000 bytes",
       [](MadeImage& i) {
         // 0x0BB8 is 3000, with its low byte first; these two bytes are the little-endian half of
         // the block size at offset 128.
         i.bytes[16 * kSector + 128] = '\xB8';
         i.bytes[16 * kSector + 129] = '\x0B';
       },
       "its primary volume descriptor gives a logical block size of 3000 bytes"},
      {"a volume of no blocks", [](MadeImage& i) { i.put_both(16 * kSector + 80, 0); },
       "its primary volume descriptor gives a volume of no blocks"},
      {"a root that is no directory", [](MadeImage& i) { i.bytes[16 * kSector + 156 + 25] = 0; },
       "its primary volume descriptor holds no root directory record"},
      {"a root past the volume",
       [](MadeImage& i) { i.put_both(16 * kSector + 156 + 2, i.volume_blocks() + 1); },
       "its root directory cannot be read: an extent lies past the end of the volume"},
      {"a root whose continuation loops",
       [](MadeImage& i) {
         // The root's own record holds SP and then a continuation area that is itself.
         const Record own{std::size_t{i.extent(i.root())} * kSector};
         // The SP entry written below takes 4 + 3 = 7 bytes, so the continuation entry stands
         // right behind it. The record's name is one byte, so its area begins at 34 and the entry
         // at 41.
         const std::size_t area = i.system_use(own) + 7;
         // The continuation names the root's block, the entry's own offset in it and its own 28
         // bytes, so following it leads back to the same entry.
         replace_system_use(
             i, own,
             susp_entry("SP", std::string("\xBE\xEF\0", 3)) +
                 continuation(i.extent(i.root()), static_cast<uint32_t>(area % kSector), 28));
       },
       "its root directory cannot be read: a chain of continuation areas loops"},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.name);
    // The one made image is copied for each row, as patches such as the resize cannot be undone.
    MadeImage image = made;
    refusal.patch(image);
    std::string reason;
    EXPECT_FALSE(image.open(reason));
    EXPECT_EQ(reason, refusal.reason);
  }
}

// Rewrites the record of `name` in the root of `image` as two records, a first section of
// `first_bytes` and a second of the rest, the directory's other records as they were.
void split_into_sections(MadeImage& image, std::string_view name, uint32_t first_bytes) {
  const Record root = image.root();
  const std::size_t start = std::size_t{image.extent(root)} * kSector;
  std::string records;
  // Ends at the first zero length, so the root's records must all lie in its first sector, with
  // some room behind them.
  for (std::size_t at = start; image.bytes[at] != 0;) {
    const auto length = static_cast<uint8_t>(image.bytes[at]);
    std::string record = image.bytes.substr(at, length);
    if (std::string_view(record).substr(33, static_cast<uint8_t>(record[32])) == name) {
      // Copied before the flag below is set: only the first section says that more follow, and the
      // second ends the file.
      std::string second = record;
      const uint32_t whole = image.u32(at + 10);
      const std::string first_size = both_orders(first_bytes);
      record.replace(10, 8, first_size);
      record[25] = static_cast<char>(record[25] | 0x80);
      // A section begins at a whole block, so `first_bytes` must be a multiple of 2048, or the
      // second would start at the wrong byte. For BIG.BIN split at 40960, the second begins 20
      // blocks on and holds the other 61440 bytes.
      second.replace(2, 8, both_orders(image.u32(at + 2) + first_bytes / kSector));
      second.replace(10, 8, both_orders(whole - first_bytes));
      // The sections of a file are consecutive records in file order; another record between them
      // would break the file apart.
      records += record + second;
    } else {
      records += record;
    }
    at += length;
  }
  // The directory grows by one record but must still fit the sector, since the data behind it
  // cannot move.
  ASSERT_LE(records.size(), kSector);
  // Replaces exactly one sector, padded with zeros that end the list, so every extent in the image
  // stays true.
  image.bytes.replace(start, kSector, records + std::string(kSector - records.size(), '\0'));
}

TEST(IsoDamage, FilesOfTwoSectionsAndInterleavedFilesReadRight) {
  if (find_tool("genisoimage").empty() || find_tool("xorriso").empty()) {
    GTEST_SKIP() << "genisoimage or xorriso is not installed";
  }
  const ScratchFolder scratch;
  const MadeImage made(scratch, {});
  // The file genisoimage was given, and so the expected contents independent of any reader.
  const std::string big = file_bytes((scratch / "tree" / "BIG.BIN").string());

  MadeImage sections = made;
  split_into_sections(sections, "BIG.BIN;1", 20 * kSector);
  std::string reason;
  std::unique_ptr<IsoImage> iso = sections.open(reason);
  ASSERT_TRUE(iso) << reason;
  std::vector<IsoEntry> entries;
  ASSERT_EQ(iso->list(iso->root(), entries), IsoError::kNone);
  // BIG.BIN sorts first among the root's names; the expectations that use entries.front() rest on
  // this.
  ASSERT_EQ(entries.front().name, "BIG.BIN");
  EXPECT_EQ(entries.front().sections.size(), 2u);
  EXPECT_EQ(entries.front().size, big.size());
  IsoError error = IsoError::kNone;
  EXPECT_TRUE(read_iso_file(*iso, entries.front(), error, 3000) == big);
  EXPECT_EQ(error, IsoError::kNone);
  // xorriso reads the two sections as the same file.
  const std::string image = scratch.file("sections.iso", sections.bytes);
  // A second program reading the same bytes shows that the rewritten records are valid, and not
  // merely understood by this reader.
  must_run({"xorriso", "-osirrox", "on", "-indev", image, "-extract", "/BIG.BIN",
            (scratch / "BIG.out").string()});
  EXPECT_TRUE(file_bytes((scratch / "BIG.out").string()) == big);

  // Interleaved in units of one block with a gap of one: every other block of the data.
  MadeImage interleaved = made;
  const Record record = interleaved.find(interleaved.root(), "BIG.BIN;1");
  interleaved.bytes[record.at + 26] = 1;
  interleaved.bytes[record.at + 27] = 1;
  // 25 units of one block, the last 100 bytes short: 51100 bytes. With 24 gaps between them they
  // span 49 blocks, inside the 50 that the file's data takes.
  interleaved.put_both(record.at + 10, 25 * kSector - 100);
  std::string every_other;
  // Takes blocks 0, 2, 4 up to 48, 25 in all, leaving out those that the gaps skip.
  for (std::size_t block = 0; block < 50; block += 2)
    every_other += big.substr(block * kSector, kSector);
  // Cut to the length put in the record, so the file ends in the middle of its last unit.
  every_other.resize(25 * kSector - 100);
  iso = interleaved.open(reason);
  ASSERT_TRUE(iso) << reason;
  ASSERT_EQ(iso->list(iso->root(), entries), IsoError::kNone);
  // The bytes must come out the same whatever this last argument is: below one sector, equal to
  // one, and 16 sectors, which spans several units and gaps.
  for (const uint32_t block : {1000u, 2048u, 32768u}) {
    EXPECT_TRUE(read_iso_file(*iso, entries.front(), error, block) == every_other) << block;
    EXPECT_EQ(error, IsoError::kNone);
  }
}

}  // namespace
}  // namespace pwk
