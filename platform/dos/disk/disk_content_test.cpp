// What an image holds, told from its bytes: the magic numbers of each kind laid out by hand,
// where no tool of this machine writes the kind or where the bytes must be exactly wrong, and
// images that the real tools made (qemu-img, mke2fs, mkfs.exfat, mkntfs, sfdisk, genisoimage,
// the compressors), each told by its content and never by its name.
#include "platform/dos/disk/disk_content.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/dos/disk/file_blocks.h"
#include "platform/dos/disk/image_tools_testing.h"

namespace pwk {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// One patch laid over a zero-filled image. `bytes` is a std::string, so it can carry zero bytes,
// but only when the literal has the `s` suffix: without it the text stops at its first zero.
struct Put {
  // Counted back from the end, this is where the patch starts, not where it ends: {512, footer,
  // true} in an image of 1,048,576 bytes puts the footer's first byte at 1,048,064.
  uint64_t offset;  // from the start, or from the end where `from_end`
  std::string bytes;
  bool from_end = false;
};

// Builds the image in memory and cuts head and tail from it as the BlockSource overload does, so a
// row needs no file. Patches go in by order, a later one overwriting an earlier one where they
// meet. Each must end within `size`: replace() throws when the start is past the end, and
// lengthens the string when the patch runs over it, while the spans below still go by `size`.
DiskContent content_of(uint64_t size, const std::vector<Put>& puts) {
  std::string image(size, '\0');
  for (const Put& put : puts) {
    image.replace(put.from_end ? size - put.offset : put.offset, put.bytes.size(), put.bytes);
  }
  // Taken only after the last patch, since changing a string may invalidate pointers into it.
  const auto* bytes = reinterpret_cast<const uint8_t*>(image.data());
  // A short image gives shorter spans, and the two may overlap: of one byte, both hold that byte;
  // of none, both are empty. An image of 1 MiB gives a head of 69,632 bytes, enough to reach the
  // Btrfs magic at 65,600.
  const std::size_t head = std::min<uint64_t>(size, kHeadBytes);
  const std::size_t tail = std::min<uint64_t>(size, kTailBytes);
  return identify_disk_content({bytes, head}, {bytes + size - tail, tail}, size);
}

// Most significant byte first, as the VHD footer and the qcow version are read: 2 becomes 00 00 00
// 02. The conversion to char keeps the low eight bits, so the shifts need no mask, and the braces
// build the string from four chars, zeros included.
std::string big_32(uint32_t n) {
  return {char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
}
// Least significant byte first, as the VMDK version, the VDI signature and the ext feature words
// are read: 0xBEDA107F becomes 7F 10 DA BE.
std::string little_32(uint32_t n) {
  return {char(n), char(n >> 8), char(n >> 16), char(n >> 24)};
}

// A VHD footer of disk type `type`, its checksum right unless `checksum_off`, `length` long.
std::string vhd_footer(uint32_t type, bool checksum_off = false, std::size_t length = 512) {
  // A length of 511 drops only the last byte; the fields keep their offsets from the footer's
  // start.
  std::string footer(length, '\0');
  footer.replace(0, 8, "conectix");
  footer.replace(60, 4, big_32(type));
  // Summed while the checksum's own four bytes are still zero, which equals the reader's sum that
  // skips bytes 64 to 67. For type 2 the letters of "conectix" add up to 861 and the type adds 2:
  // 863, or 0x35F, whose complement 0xFFFFFCA0 is stored.
  uint32_t sum = 0;
  // Without the cast, a byte of 0x80 or more would be added as a negative number where char is
  // signed.
  for (char c : footer) sum += static_cast<uint8_t>(c);
  // One too many is enough to be refused: 0xFFFFFCA1 instead of 0xFFFFFCA0 for type 2.
  footer.replace(64, 4, big_32(~sum + (checksum_off ? 1 : 0)));
  return footer;
}

// A FAT boot sector's jump and parameter block: 512-byte sectors, 4 per cluster, 1 reserved,
// 2 FATs.
const std::string kFatBoot = "\xEB\x3C\x90MSDOS5.0\x00\x02\x04\x01\x00\x02"s;
// In file order; read as a little-endian number at offset 510 these bytes are the 0xAA55 that
// is_partition_table() wants.
const std::string kMbrSignature = "\x55\xAA";

// Sets just the two bytes of a slot that is_partition_table() looks at. The rows put it at 446,
// the first slot, and leave the other three zero, which counts as empty and is allowed.
std::string partition_slot(uint8_t status, uint8_t type) {
  std::string slot(16, '\0');
  slot[0] = char(status);
  slot[4] = char(type);
  return slot;
}

// A row of the table below: an image described by its size and patches, and the kind it must be
// told as. `what` is printed when the row fails.
struct Laid {
  const char* what;
  // Matters beyond holding the patches: a floppy without parameter block is accepted only up to
  // 2,949,120 bytes.
  uint64_t size;
  std::vector<Put> puts;
  DiskContent content;
};

// clang-format off
const Laid kLaid[] = {
    {"nothing but zeros", 1 << 20, {}, DiskContent::kUnknown},
    {"an empty file", 0, {}, DiskContent::kUnknown},
    {"one byte", 1, {{0, "\xEB"}}, DiskContent::kUnknown},
    {"a FAT boot sector", 1 << 20, {{0, kFatBoot}, {510, kMbrSignature}}, DiskContent::kFatVolume},
    {"a boot sector of 100-byte sectors", 1 << 20,
     {{0, "\xEB\x3C\x90MSDOS5.0\x64\x00\x04\x01\x00\x02"s}}, DiskContent::kUnknown},
    {"a floppy of DOS 1 without parameter block", 163840, {{512, "\xFE\xFF\xFF"}},
     DiskContent::kFatVolume},
    {"an MBR", 1 << 20, {{446, partition_slot(0x80, 0x06)}, {510, kMbrSignature}},
     DiskContent::kPartitionedDisk},
    {"an MBR whose slot is marked 0x42", 1 << 20,
     {{446, partition_slot(0x42, 0x06)}, {510, kMbrSignature}}, DiskContent::kUnknown},
    {"an MBR of empty slots", 1 << 20, {{510, kMbrSignature}}, DiskContent::kUnknown},
    {"a protective MBR and a GPT", 1 << 20,
     {{446, partition_slot(0, 0xEE)}, {510, kMbrSignature}, {512, "EFI PART"}}, DiskContent::kGpt},
    {"a fixed VHD: a FAT volume, then the footer", 1 << 20,
     {{0, kFatBoot}, {512, vhd_footer(2), true}}, DiskContent::kVhdFixed},
    {"a fixed VHD of a 511-byte footer", 1 << 20, {{511, vhd_footer(2, false, 511), true}},
     DiskContent::kVhdFixed},
    {"a FAT volume ending in a footer whose checksum is off", 1 << 20,
     {{0, kFatBoot}, {512, vhd_footer(2, true), true}}, DiskContent::kFatVolume},
    {"a dynamic VHD whose last footer is damaged", 1 << 20,
     {{0, vhd_footer(3)}, {512, "garbage", true}}, DiskContent::kVhdDynamic},
    {"a differencing VHD", 1 << 20, {{0, vhd_footer(4)}, {512, vhd_footer(4), true}},
     DiskContent::kVhdDifferencing},
    {"a VHD footer of disk type 5", 1 << 20, {{512, vhd_footer(5), true}}, DiskContent::kUnknown},
    {"VHDX", 1 << 20, {{0, "vhdxfile"}}, DiskContent::kVhdx},
    {"a sparse VMDK extent", 1 << 20, {{0, "KDMV" + little_32(1)}}, DiskContent::kVmdkSparse},
    {"a sparse VMDK extent of version 9", 1 << 20, {{0, "KDMV" + little_32(9)}},
     DiskContent::kUnknown},
    {"a VMDK descriptor", 512, {{0, "# Disk DescriptorFile\nversion=1\n"}},
     DiskContent::kVmdkDescriptor},
    {"a COWD extent", 1 << 20, {{0, "COWD"}}, DiskContent::kVmdkCowd},
    {"qcow version 1", 1 << 20, {{0, "QFI\xFB" + big_32(1)}}, DiskContent::kQcow},
    {"qcow2 version 2", 1 << 20, {{0, "QFI\xFB" + big_32(2)}}, DiskContent::kQcow2},
    {"qcow2 version 3", 1 << 20, {{0, "QFI\xFB" + big_32(3)}}, DiskContent::kQcow2},
    {"qcow version 4", 1 << 20, {{0, "QFI\xFB" + big_32(4)}}, DiskContent::kUnknown},
    {"VDI", 1 << 20, {{0, "<<< Disk Image >>>\n"}, {64, little_32(0xBEDA107F)}},
     DiskContent::kVdi},
    {"QED", 1 << 20, {{0, "QED\0"s}}, DiskContent::kQed},
    {"DMG", 1 << 20, {{512, "koly", true}}, DiskContent::kDmg},
    {"an ISO 9660 image", 1 << 20, {{32768, "\x01" "CD001\x01"}}, DiskContent::kIso9660},
    {"a hybrid ISO: an MBR, and CD001 at 32 KiB", 1 << 20,
     {{446, partition_slot(0x80, 0x17)}, {510, kMbrSignature}, {32768, "\x01" "CD001\x01"}},
     DiskContent::kIso9660},
    {"CD001 of version 2", 1 << 20, {{32768, "\x01" "CD001\x02"}}, DiskContent::kUnknown},
    {"a UDF volume", 1 << 20, {{32768, "\x00" "BEA01\x01"s}, {34816, "\x00" "NSR02\x01"s}},
     DiskContent::kUdf},
    {"a CD image of raw sectors", 1 << 20,
     {{0, "\x00\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x00"s}, {16 * 2352 + 17, "CD001"}},
     DiskContent::kRawCd},
    {"exFAT", 1 << 20, {{0, "\xEB\x76\x90" "EXFAT   "}}, DiskContent::kExfat},
    {"NTFS", 1 << 20, {{0, "\xEB\x52\x90NTFS    \x00\x02\x08"s}}, DiskContent::kNtfs},
    {"ext2", 1 << 20, {{1080, "\x53\xEF"}}, DiskContent::kExt2},
    {"ext3: a journal", 1 << 20, {{1080, "\x53\xEF"}, {1116, little_32(0x4)}, {1120, little_32(0x2)}},
     DiskContent::kExt3},
    {"ext4: extents", 1 << 20, {{1080, "\x53\xEF"}, {1116, little_32(0x4)}, {1120, little_32(0x42)}},
     DiskContent::kExt4},
    {"ext4: huge files only", 1 << 20, {{1080, "\x53\xEF"}, {1124, little_32(0x8)}},
     DiskContent::kExt4},
    {"Btrfs", 1 << 20, {{65600, "_BHRfS_M"}}, DiskContent::kBtrfs},
    {"XFS", 1 << 20, {{0, "XFSB"}}, DiskContent::kXfs},
    {"HFS+", 1 << 20, {{1024, "H+\x00\x04"s}}, DiskContent::kHfsPlus},
    {"SquashFS", 1 << 20, {{0, "hsqs"}}, DiskContent::kSquashfs},
    {"LUKS", 1 << 20, {{0, "LUKS\xBA\xBE"}}, DiskContent::kLuks},
    {"gzip", 100, {{0, "\x1F\x8B\x08"}}, DiskContent::kGzip},
    {"bzip2", 100, {{0, "BZh9"}}, DiskContent::kBzip2},
    {"xz", 100, {{0, "\xFD" "7zXZ\0"s}}, DiskContent::kXz},
    {"zstd", 100, {{0, "\x28\xB5\x2F\xFD"}}, DiskContent::kZstd},
    {"zip", 100, {{0, "PK\x03\x04"}}, DiskContent::kZip},
    {"7z", 100, {{0, "7z\xBC\xAF\x27\x1C"}}, DiskContent::kSevenZip},
    {"RAR", 100, {{0, "Rar!\x1A\x07"}}, DiskContent::kRar},
    {"tar", 1024, {{257, "ustar"}}, DiskContent::kTar},
};
// clang-format on

TEST(DiskContent, EachKindByItsMagic) {
  // EXPECT rather than ASSERT, so that one wrong row does not hide those after it.
  for (const Laid& laid : kLaid) {
    EXPECT_EQ(content_of(laid.size, laid.puts), laid.content) << laid.what;
  }
}

TEST(DiskContent, EveryKindIsNamedAndSortedOnce) {
  // Walks the enum by number, which relies on its values running from 0 without gaps and on kTar
  // staying the last. A kind added after kTar needs this bound moved.
  for (int k = 0; k <= static_cast<int>(DiskContent::kTar); ++k) {
    const auto content = static_cast<DiskContent>(k);
    const std::string name = describe(content);
    EXPECT_FALSE(name.empty());
    // An implication: a container must also be readable, while a kind that is no container may be
    // either.
    EXPECT_TRUE(!is_container(content) || is_readable(content)) << name;
  }
  // The loop above would also pass if is_container() were false for everything, so a few kinds are
  // pinned by hand on both sides.
  EXPECT_TRUE(is_container(DiskContent::kQcow2));
  EXPECT_FALSE(is_container(DiskContent::kFatVolume));
  EXPECT_TRUE(is_readable(DiskContent::kFatVolume));
  EXPECT_FALSE(is_readable(DiskContent::kVdi));
  // The std::string on one side makes this compare the text and not two pointers.
  EXPECT_EQ(describe(DiskContent::kExt4), std::string("an ext4 volume"));
}

// Images the tools of the field made, read through a file's block source.
struct Made {
  // Shown on failure and also turned into the test's name, so it must stay distinct from the other
  // rows' even after its punctuation becomes underscores.
  const char* what;
  // Run in order, each as a program name and its arguments. Only a word that begins with IMG is
  // replaced, and the rest of that word is kept.
  std::vector<std::vector<std::string>> commands;  // "IMG" stands for the image's path
  DiskContent content;
  // Left empty by most rows; sfdisk takes its partition script from here.
  const char* input = "";  // on each command's standard input
};

// clang-format off
const Made kMade[] = {
    {"mkfs.fat, FAT12", {{"mkfs.fat", "-C", "IMG", "1440"}}, DiskContent::kFatVolume},
    {"mkfs.fat, FAT32", {{"mkfs.fat", "-C", "-F", "32", "IMG", "40000"}}, DiskContent::kFatVolume},
    {"sfdisk, MBR", {{"truncate", "-s", "8M", "IMG"}, {"sfdisk", "-q", "IMG"}},
     DiskContent::kPartitionedDisk, "label: dos\n,,0c\n"},
    {"sfdisk, GPT", {{"truncate", "-s", "8M", "IMG"}, {"sfdisk", "-q", "IMG"}},
     DiskContent::kGpt, "label: gpt\n,,\n"},
    {"mke2fs -t ext2", {{"mke2fs", "-q", "-F", "-t", "ext2", "IMG", "4M"}}, DiskContent::kExt2},
    {"mke2fs -t ext3", {{"mke2fs", "-q", "-F", "-t", "ext3", "IMG", "4M"}}, DiskContent::kExt3},
    {"mke2fs -t ext4", {{"mke2fs", "-q", "-F", "-t", "ext4", "IMG", "4M"}}, DiskContent::kExt4},
    {"mkfs.exfat", {{"truncate", "-s", "8M", "IMG"}, {"mkfs.exfat", "IMG"}}, DiskContent::kExfat},
    {"mkntfs", {{"truncate", "-s", "8M", "IMG"}, {"mkntfs", "-q", "-F", "-f", "IMG"}},
     DiskContent::kNtfs},
    {"genisoimage", {{"genisoimage", "-quiet", "-o", "IMG", "/etc/hostname"}}, DiskContent::kIso9660},
    {"qemu-img vdi", {{"qemu-img", "create", "-q", "-f", "vdi", "IMG", "4M"}}, DiskContent::kVdi},
    {"qemu-img qed", {{"qemu-img", "create", "-q", "-f", "qed", "IMG", "4M"}}, DiskContent::kQed},
    {"qemu-img vhdx", {{"qemu-img", "create", "-q", "-f", "vhdx", "IMG", "4M"}}, DiskContent::kVhdx},
    {"qemu-img vpc", {{"qemu-img", "create", "-q", "-f", "vpc", "IMG", "4M"}},
     DiskContent::kVhdDynamic},
    {"qemu-img vpc, fixed",
     {{"qemu-img", "create", "-q", "-f", "vpc", "-o", "subformat=fixed", "IMG", "4M"}},
     DiskContent::kVhdFixed},
    {"qemu-img qcow", {{"qemu-img", "create", "-q", "-f", "qcow", "IMG", "4M"}}, DiskContent::kQcow},
    {"qemu-img qcow2, compat 0.10",
     {{"qemu-img", "create", "-q", "-f", "qcow2", "-o", "compat=0.10", "IMG", "4M"}},
     DiskContent::kQcow2},
    {"qemu-img vmdk", {{"qemu-img", "create", "-q", "-f", "vmdk", "IMG", "4M"}},
     DiskContent::kVmdkSparse},
    {"gzip", {{"mkfs.fat", "-C", "IMG.raw", "1440"}, {"gzip", "-c", "IMG.raw"}},
     DiskContent::kGzip},
    {"xz", {{"mkfs.fat", "-C", "IMG.raw", "1440"}, {"xz", "-c", "IMG.raw"}}, DiskContent::kXz},
    {"bzip2", {{"mkfs.fat", "-C", "IMG.raw", "1440"}, {"bzip2", "-c", "IMG.raw"}},
     DiskContent::kBzip2},
    {"zstd", {{"mkfs.fat", "-C", "IMG.raw", "1440"}, {"zstd", "-q", "-c", "IMG.raw"}},
     DiskContent::kZstd},
    {"tar", {{"tar", "-cf", "-", "-C", "/etc", "hostname"}},
     DiskContent::kTar},
};
// clang-format on

void PrintTo(const Made& made, std::ostream* out) {
  *out << made.what;
}

// Holds no state; it only ties the tests to the parameter type, one row of kMade for each test.
class MadeImage : public ::testing::TestWithParam<Made> {};

// Makes the image with the row's tools, then identifies it through a file's BlockSource, so the
// reading of head and tail is tested too, which content_of() bypasses.
TEST_P(MadeImage, IsToldByItsContent) {
  const Made& made = GetParam();
  for (const std::vector<std::string>& command : made.commands) {
    // Every tool is looked up before the first command runs, so a row is skipped as a whole and
    // never left half made. GTEST_SKIP returns from the test.
    if (find_tool(command[0]).empty()) GTEST_SKIP() << command[0] << " is not installed";
  }
  ScratchFolder scratch;
  // A name that says nothing: the kind must come from the bytes.
  const std::string image = (scratch / "disk.img").string();
  // Overwritten by each command, so that only the last one's output remains after the loop.
  std::string out;
  // A copy, because the table is const and the words are rewritten with this run's path.
  for (std::vector<std::string> command : made.commands) {
    for (std::string& word : command) {
      // "IMG" becomes the path itself and "IMG.raw" the path with ".raw" added. The compressors'
      // input thus lies beside disk.img, which stays absent until their output is written there.
      if (word.starts_with("IMG")) word = image + word.substr(3);
    }
    out = must_run(command, made.input);
  }
  // A compressor's output is what the last command printed.
  if (!fs::exists(image) || fs::file_size(image) == 0) {
    // Reached by the rows that write to standard output, the compressors and tar. The name must
    // match the one in `image`, which is opened next.
    scratch.file("disk.img", out);
  }
  uint64_t bytes = 0;
  std::string reason;
  const int fd = open_image_file(image, bytes, reason);
  // ASSERT, since nothing below can work without an open file.
  ASSERT_GE(fd, 0) << reason;
  const FileBlocks file(fd, bytes);
  // A failed read gives kUnknown, which no row expects, so it fails here as well. The second call,
  // for the message, runs only on a mismatch.
  EXPECT_EQ(identify_disk_content(file), made.content) << describe(identify_disk_content(file));
}

INSTANTIATE_TEST_SUITE_P(Tools, MadeImage, ::testing::ValuesIn(kMade),
                         [](const ::testing::TestParamInfo<Made>& info) {
                           std::string name;
                           for (const char* c = info.param.what; *c; ++c) {
                             // GoogleTest takes only ASCII letters, digits and underscores in
                             // these names: "mkfs.fat, FAT12" becomes mkfs_fat__FAT12. The cast is
                             // needed because isalnum() is undefined for negative values other
                             // than EOF.
                             name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace pwk
