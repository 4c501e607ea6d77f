// The disk image reader on images made at test time by the tools users make them with: FAT12,
// FAT16 and FAT32, the floppy geometries of DOS (those of DOS 1 to 3 also without parameter
// block), sectors of 512 to 4,096 bytes, clusters up to 64 KiB, and a partitioned disk with
// logical drives. The listing is compared with mdir's, the contents with the files copied in,
// the disk figures with mdir's and fsck.fat's; reading threads, and an image left as it was.
#include "platform/dos/disk/fat/fat_image.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <thread>

#include "platform/dos/disk/fat/fat_file.h"
#include "platform/dos/disk/fat/fat_image_testing.h"
#include "platform/dos/disk/image_tools_testing.h"
#include "platform/dos/disk/partition_table.h"
#include "platform/dos/dos.h"
#include "platform/shared/cp437.h"
#include "tests/bounded_child.h"

namespace pwk {
namespace {

namespace fs = std::filesystem;

using Listing = std::map<std::string, std::vector<std::string>>;  // directory: its entries

std::string upper_ascii(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// Where a date YYYY-MM-DD stands in `text`, after a blank; npos when none does.
std::size_t date_in(const std::string& text) {
  for (std::size_t at = 1; at + 10 <= text.size(); ++at) {
    bool date = text[at - 1] == ' ';
    for (std::size_t i = 0; i < 10 && date; ++i) {
      date = (i == 4 || i == 7) ? text[at + i] == '-' : std::isdigit(uint8_t(text[at + i]));
    }
    if (date) return at;
  }
  return std::string::npos;
}

// What mdir -/ -a lists, one line an entry: its 8.3 name in upper case, the name shown for it
// (the long name, or the 8.3 name as its case bits show it) and its size or <DIR>, under the
// directory's path of long names. An entry's line: the 8.3 name, the size, the date, the time
// and, after two blanks, the long name if there is one.
Listing mdir_listing(const std::string& image) {
  Listing listing;
  std::string directory;
  std::istringstream out(must_run({"mdir", "-/", "-a", "-i", image, "::"}));
  for (std::string text; std::getline(out, text);) {
    const std::size_t date = date_in(text);
    if (text.starts_with("Directory for ")) {
      directory = text.substr(14);
      listing[directory];
    } else if (text.starts_with("Total files listed")) {
      break;
    } else if (!directory.empty() && date != std::string::npos) {
      std::istringstream words(text.substr(0, date));
      std::vector<std::string> fields;
      for (std::string word; words >> word;) fields.push_back(word);
      const std::string size = fields.back();
      const std::string shown = fields.size() == 3 ? fields[0] + "." + fields[1] : fields[0];
      const std::size_t time = text.find_first_not_of(' ', date + 10);
      const std::size_t after_time = text.find(' ', time);
      const std::string long_name = after_time != std::string::npos && after_time + 2 < text.size()
                                        ? text.substr(after_time + 2)
                                        : shown;
      listing[directory].push_back(upper_ascii(shown) + " | " + long_name + " | " + size);
    }
  }
  return listing;
}

// The same from the reader, "." and ".." as they stand in each directory.
void reader_listing(const FatImage& image, const FatDirectory& directory, const std::string& path,
                    Listing& listing) {
  std::vector<FatEntry> entries;
  EXPECT_EQ(image.list(directory, entries), FatError::kNone) << path;
  std::vector<std::string>& lines = listing[path];
  for (const FatEntry& entry : entries) {
    if (entry.attribute & 0x08) continue;
    const bool is_directory = entry.attribute & kDirectory;
    lines.push_back(upper_ascii(cp437_to_utf8(entry.name)) + " | " + entry.long_name + " | " +
                    (is_directory ? "<DIR>" : std::to_string(entry.size)));
    if (!is_directory || entry.name == "." || entry.name == "..") continue;
    FatDirectory child;
    ASSERT_EQ(image.enter(directory, entry, child), FatError::kNone) << entry.long_name;
    reader_listing(image, child, (path == "::/" ? path : path + "/") + entry.long_name, listing);
  }
}

Listing reader_listing(const FatImage& image) {
  Listing listing;
  reader_listing(image, image.root(), "::/", listing);
  return listing;
}

// The attribute letters (A, S, H, R) that mattrib lists for each path below the root.
std::map<std::string, std::string> mattrib_listing(const std::string& image) {
  std::map<std::string, std::string> listing;
  std::istringstream out(must_run({"mattrib", "-/", "-i", image, "::"}));
  for (std::string text; std::getline(out, text);) {
    const std::size_t at = text.find("::/");
    if (at == std::string::npos || at + 3 == text.size()) continue;
    std::string letters;
    for (std::size_t i = 0; i < at; ++i) {
      if (text[i] != ' ') letters += text[i];
    }
    listing[text.substr(at + 2)] = letters;
  }
  return listing;
}

std::string attribute_letters(uint8_t attribute) {
  std::string letters;
  if (attribute & kArchive) letters += 'A';
  if (attribute & kSystem) letters += 'S';
  if (attribute & kHidden) letters += 'H';
  if (attribute & kReadOnly) letters += 'R';
  return letters;
}

std::string label_of(const FatImage& image) {
  std::vector<FatEntry> entries;
  image.list(image.root(), entries);
  for (const FatEntry& entry : entries) {
    if ((entry.attribute & 0x3F) == 0x08) return entry.name;
  }
  return "";
}

std::string pseudo_random_bytes(std::size_t count, unsigned seed) {
  std::mt19937 generator(seed);
  std::string bytes(count, '\0');
  for (char& c : bytes) c = static_cast<char>(generator());
  return bytes;
}

// A tree of files and folders copied onto an image with mcopy, with attributes, a label and a
// file broken into two runs of clusters; `files` holds what each file path should read.
struct CopiedTree {
  std::map<std::string, std::string> files;  // "/Letters/Loan.doc": its contents
};

CopiedTree copy_tree(const ScratchFolder& scratch, const std::string& image, uint32_t sector,
                     uint32_t cluster, uint64_t capacity) {
  CopiedTree tree;
  const fs::path host = scratch / "tree";
  const std::map<std::string, std::string> contents = {
      {"README.TXT", "Hello, DOS.\r\n"},
      {"Empty.dat", ""},
      {"one", "1"},
      {"Letters/Loan.doc", "The loan, paid in CASH.\r\n"},
      {"Letters/CASH FLOW.TXT", "cash flow"},
      {"Letters/A very long file name that goes on and on past forty characters.text", "long"},
      {"Ünïcode name.txt", "code page 437"},
      {"深い/nested.txt", "in a folder named in kanji"},
      {"Deep/1/2/3/4/5/6/7/leaf.txt", "eight folders down"},
      {"Sizes/sector.bin", pseudo_random_bytes(sector, 1)},
      {"Sizes/sector+1.bin", pseudo_random_bytes(sector + 1, 2)},
      {"Sizes/cluster.bin", pseudo_random_bytes(cluster, 3)},
      {"Sizes/cluster+1.bin", pseudo_random_bytes(cluster + 1, 4)},
      {"Sizes/big.bin", pseudo_random_bytes(std::min<uint64_t>(200 * 1024, capacity / 8), 5)},
      {"hidden.txt", "hidden"},
      {"system.sys", "system"},
      {"readonly.txt", "read-only"},
      {"Hidden dir/inside.txt", "inside a hidden folder"},
      {"archive off.txt", "no archive bit"},
      {"Frag/a.bin", pseudo_random_bytes(3 * cluster, 6)},
      {"Frag/b.bin", pseudo_random_bytes(3 * cluster, 7)},
      {"Frag/c.bin", pseudo_random_bytes(3 * cluster, 8)},
  };
  for (const auto& [path, bytes] : contents) {
    fs::create_directories((host / path).parent_path());
    std::ofstream(host / path, std::ios::binary) << bytes;
    tree.files["/" + path] = bytes;
  }
  copy_into_image(host, image);
  must_run({"mattrib", "-i", image, "+h", "::/hidden.txt"});
  must_run({"mattrib", "-i", image, "+s", "::/system.sys"});
  must_run({"mattrib", "-i", image, "+r", "::/readonly.txt"});
  must_run({"mattrib", "-i", image, "+h", "::/Hidden dir"});
  must_run({"mattrib", "-i", image, "-a", "::/archive off.txt"});
  must_run({"mlabel", "-i", image, "::PWK TEST"});
  // A file written into the hole another one left, and on behind the next one.
  must_run({"mdel", "-i", image, "::/Frag/b.bin"});
  tree.files.erase("/Frag/b.bin");
  const std::string fragmented = pseudo_random_bytes(8 * cluster, 9);
  must_run({"mcopy", "-i", image, scratch.file("fragmented.bin", fragmented), "::/Frag/"});
  tree.files["/Frag/fragmented.bin"] = fragmented;
  return tree;
}

// The parameter block of a floppy wiped, as the first DOS versions wrote their boot sectors.
void wipe_parameter_block(const std::string& image) {
  put_bytes(image, 11, std::string(51, '\0'));
}

// The clusters that fsck.fat counts on the volume, and how many of them are in use, from its
// line "IMAGE: N files, USED/TOTAL clusters".
bool fsck_clusters(const std::string& image, uint64_t& used, uint64_t& total) {
  const ToolOutcome outcome = run_tool({"fsck.fat", "-n", image});
  const std::size_t at = outcome.out.find(" files, ");
  unsigned long long u = 0, t = 0;
  if (at == std::string::npos ||
      std::sscanf(outcome.out.c_str() + at, " files, %llu/%llu clusters", &u, &t) != 2) {
    return false;
  }
  used = u;
  total = t;
  return true;
}

// The free bytes mdir gives, written in groups of three digits.
int64_t mdir_bytes_free(const std::string& image) {
  const std::string out = must_run({"mdir", "-a", "-i", image, "::"});
  std::size_t at = out.find(" bytes free");
  if (at == std::string::npos) return -2;
  std::string digits;
  while (at > 0 && (std::isdigit(uint8_t(out[at - 1])) || out[at - 1] == ' ')) {
    if (out[--at] != ' ') digits.insert(digits.begin(), out[at]);
  }
  return std::stoll(digits);
}

class FatImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string missing = missing_image_tools();
    if (!missing.empty()) {
      GTEST_SKIP() << "the image tools are not installed (" << missing
                   << "; Debian packages dosfstools, mtools, fdisk)";
    }
  }
  std::unique_ptr<FatImage> open(const std::string& mapping) {
    std::string reason;
    std::unique_ptr<FatImage> image = open_fat_image(mapping, reason);
    EXPECT_TRUE(image) << mapping << ": " << reason;
    return image;
  }
  ScratchFolder scratch;
};

struct Format {
  const char* name;
  std::vector<std::string> mkfs;  // mkfs.fat's options
  uint64_t kib;
  FatType type;
  uint32_t bytes_per_sector;
  bool without_parameter_block = false;
};

void PrintTo(const Format& format, std::ostream* out) {
  *out << format.name;
}

class Formats : public FatImageTest, public ::testing::WithParamInterface<Format> {};

// Every format: the names, attributes, sizes, long names and label as mdir lists them, every
// file's contents as copied in, and the disk figures.
TEST_P(Formats, ListsAndReadsWhatTheToolsWrote) {
  const Format& format = GetParam();
  const std::string image = (scratch / "disk.img").string();
  std::vector<std::string> mkfs = {"mkfs.fat", "-C"};
  mkfs.insert(mkfs.end(), format.mkfs.begin(), format.mkfs.end());
  mkfs.push_back(image);
  mkfs.push_back(std::to_string(format.kib));
  must_run(mkfs);
  std::string reason;
  uint32_t cluster = 0;
  {
    std::unique_ptr<FatImage> fresh = open_fat_image(image, reason);
    ASSERT_TRUE(fresh) << reason;
    cluster = fresh->layout().cluster_bytes;
  }
  const CopiedTree tree =
      copy_tree(scratch, image, format.bytes_per_sector, cluster, format.kib * 1024);
  // What the tools say of it, before a floppy's parameter block is wiped: they know few of
  // the formats without one.
  uint64_t used = 0, total = 0;
  const bool counted = fsck_clusters(image, used, total);
  const Listing listed = mdir_listing(image);
  const std::map<std::string, std::string> attributes = mattrib_listing(image);
  const int64_t bytes_free = mdir_bytes_free(image);
  if (format.without_parameter_block) wipe_parameter_block(image);

  std::unique_ptr<FatImage> fat = open(image);
  ASSERT_TRUE(fat);
  EXPECT_EQ(fat->layout().type, format.type);
  EXPECT_EQ(fat->layout().bytes_per_sector, format.bytes_per_sector);
  EXPECT_EQ(fat->layout().from_media_byte, format.without_parameter_block);
  EXPECT_EQ(fat->partition(), 0);

  EXPECT_EQ(reader_listing(*fat), listed);
  EXPECT_EQ(label_of(*fat), "PWK TEST");

  std::map<std::string, std::string> read, attributes_read;
  for (const ImageItem& item : read_whole_image(*fat, true)) {
    EXPECT_EQ(item.error, FatError::kNone) << item.path << ": " << describe(item.error);
    if (!(item.entry.attribute & kDirectory)) read[item.path] = item.contents;
    attributes_read[item.path] = attribute_letters(item.entry.attribute);
  }
  EXPECT_EQ(read, tree.files);
  EXPECT_EQ(attributes_read, attributes);
  EXPECT_EQ(attributes_read["/hidden.txt"], "AH");
  EXPECT_EQ(attributes_read["/Hidden dir"], "H");

  // Every link read on its own, as a thread without room for pieces of the FAT reads it, is
  // the link the pieces give.
  for (uint32_t cluster = 2; cluster <= fat->layout().last_cluster(); ++cluster) {
    FatLink kept{}, alone{};
    ASSERT_EQ(fat->table().link(cluster, kept), FatError::kNone);
    ASSERT_EQ(fat->table().link_alone(cluster, alone), FatError::kNone);
    ASSERT_EQ(alone.kind, kept.kind) << cluster;
    ASSERT_EQ(alone.cluster, kept.cluster) << cluster;
  }
  // A cluster the volume does not have has no link, asked for without being classified first:
  // the clusters before the first data cluster, the one after the last, and some far past the
  // FAT's end.
  const uint32_t last = fat->layout().last_cluster();
  for (const uint32_t cluster :
       {0u, 1u, last + 1, last + 4096, last + 70000, 0x0FFFFFFFu, 0xFFFFFFFFu}) {
    FatLink link{};
    EXPECT_EQ(fat->table().link(cluster, link), FatError::kChainOutOfRange) << cluster;
    EXPECT_EQ(fat->table().link_alone(cluster, link), FatError::kChainOutOfRange) << cluster;
  }

  ASSERT_TRUE(counted);
  EXPECT_EQ(fat->layout().cluster_count, total);
  EXPECT_EQ(fat->disk_size(), int64_t(total) * cluster);
  EXPECT_EQ(fat->disk_free(), int64_t(total - used) * cluster);
  EXPECT_EQ(fat->disk_free(), bytes_free);
}

// The floppies of DOS 1 to 3 as mkfs.fat makes them, their parameter blocks wiped later.
std::vector<std::string> dos1_floppy(const char* media, const char* sectors_per_cluster,
                                     const char* root_entries, const char* geometry) {
  return {"-F", "12",         "-f", "2",     "-R", "1", "-M", media, "-s", sectors_per_cluster,
          "-r", root_entries, "-g", geometry};
}

// clang-format off
const Format kFormats[] = {
    {"Floppy160kWithoutParameterBlock", dos1_floppy("0xFE", "1", "64", "1/8"), 160, FatType::kFat12, 512, true},
    {"Floppy180kWithoutParameterBlock", dos1_floppy("0xFC", "1", "64", "1/9"), 180, FatType::kFat12, 512, true},
    {"Floppy320kWithoutParameterBlock", dos1_floppy("0xFF", "2", "112", "2/8"), 320, FatType::kFat12, 512, true},
    {"Floppy360kWithoutParameterBlock", dos1_floppy("0xFD", "2", "112", "2/9"), 360, FatType::kFat12, 512, true},
    {"Floppy720kWithoutParameterBlock", dos1_floppy("0xF9", "2", "112", "2/9"), 720, FatType::kFat12, 512, true},
    {"Floppy1200kWithoutParameterBlock", dos1_floppy("0xF9", "1", "224", "2/15"), 1200, FatType::kFat12, 512, true},
    {"Floppy1440k", {"-F", "12"}, 1440, FatType::kFat12, 512},
    {"Floppy2880k", {"-F", "12"}, 2880, FatType::kFat12, 512},
    {"Fat12With1024ByteSectors", {"-F", "12", "-S", "1024"}, 4096, FatType::kFat12, 1024},
    {"Fat12With64KiBClusters", {"-F", "12", "-s", "128"}, 8192, FatType::kFat12, 512},
    {"Fat16", {"-F", "16"}, 32768, FatType::kFat16, 512},
    {"Fat16With4096ByteSectors", {"-F", "16", "-S", "4096"}, 65536, FatType::kFat16, 4096},
    {"Fat32", {"-F", "32", "-s", "1"}, 65536, FatType::kFat32, 512},
    {"Fat32With2048ByteSectors", {"-F", "32", "-S", "2048", "-s", "1"}, 163840, FatType::kFat32, 2048},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Images, Formats, ::testing::ValuesIn(kFormats),
                         [](const ::testing::TestParamInfo<Format>& info) {
                           return info.param.name;
                         });

// A disk of 128 MiB as sfdisk lays it out: a Linux partition first, then a FAT16 one, then an
// extended one with a FAT12 and a FAT32 logical drive.
class PartitionedDisk : public FatImageTest {
 protected:
  void SetUp() override {
    FatImageTest::SetUp();
    if (IsSkipped()) return;
    disk = (scratch / "disk.img").string();
    std::ofstream(disk).close();
    fs::resize_file(disk, 128 << 20);
    must_run({"sfdisk", "-q", disk},
             "label: dos\nstart=2048, size=16M, type=83\nsize=16M, type=6\ntype=5\n"
             "size=4M, type=1\nsize=40M, type=c\n");
    std::istringstream dump(must_run({"sfdisk", "-d", disk}));
    for (std::string text; std::getline(dump, text);) {
      // "…/disk.img5 : start=       69632, size=       16384, type=1"
      const std::size_t at = text.find("img");
      int number = 0;
      unsigned long long start = 0, size = 0;
      unsigned type = 0;
      if (at != std::string::npos &&
          std::sscanf(text.c_str() + at, "img%d : start= %llu, size= %llu, type=%x", &number,
                      &start, &size, &type) == 4) {
        listed.push_back({number, static_cast<uint8_t>(type), start * 512, size * 512});
      }
    }
    ASSERT_EQ(listed.size(), 5u);
    format(2, {"-F", "16"});
    format(5, {"-F", "12"});
    format(6, {"-F", "32", "-s", "1"});
  }
  const Partition& partition(int number) const {
    for (const Partition& p : listed) {
      if (p.number == number) return p;
    }
    throw std::out_of_range("no partition " + std::to_string(number));
  }
  // The partition as mtools names it: the image and its offset.
  std::string at(int number) const {
    return disk + "@@" + std::to_string(partition(number).first_byte);
  }
  void format(int number, std::vector<std::string> options) {
    std::vector<std::string> mkfs = {
        "mkfs.fat", "--offset=" + std::to_string(partition(number).first_byte / 512)};
    mkfs.insert(mkfs.end(), options.begin(), options.end());
    mkfs.push_back(disk);
    mkfs.push_back(std::to_string(partition(number).bytes / 1024));
    must_run(mkfs);
    const std::string name = "P" + std::to_string(number) + ".TXT";
    must_run({"mcopy", "-i", at(number), scratch.file(name, "partition " + std::to_string(number)),
              "::/"});
  }
  std::string disk;
  std::vector<Partition> listed;  // as sfdisk lists them
};

TEST_F(PartitionedDisk, TableAsSfdiskListsIt) {
  std::vector<Partition> read;
  std::string reason;
  ASSERT_TRUE(partition_table_of(disk, read, reason)) << reason;
  ASSERT_EQ(read.size(), listed.size());
  for (std::size_t i = 0; i < read.size(); ++i) {
    SCOPED_TRACE(listed[i].number);
    EXPECT_EQ(read[i].number, listed[i].number);
    EXPECT_EQ(read[i].type, listed[i].type);
    EXPECT_EQ(read[i].first_byte, listed[i].first_byte);
    EXPECT_EQ(read[i].bytes, listed[i].bytes);
  }
}

// Without a number the first FAT partition; with one, that partition, primary or logical.
TEST_F(PartitionedDisk, EachFatPartitionAsMtoolsReadsIt) {
  struct Case {
    std::string mapping;
    int partition;
    FatType type;
  };
  for (const Case& c :
       {Case{disk, 2, FatType::kFat16}, Case{disk + "@2", 2, FatType::kFat16},
        Case{disk + "@5", 5, FatType::kFat12}, Case{disk + "@6", 6, FatType::kFat32}}) {
    SCOPED_TRACE(c.mapping);
    std::unique_ptr<FatImage> image = open(c.mapping);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->partition(), c.partition);
    EXPECT_EQ(image->volume_start(), partition(c.partition).first_byte);
    EXPECT_EQ(image->layout().type, c.type);
    EXPECT_EQ(reader_listing(*image), mdir_listing(at(c.partition)));
    EXPECT_EQ(image->disk_free(), mdir_bytes_free(at(c.partition)));
    const std::vector<ImageItem> items = read_whole_image(*image, true);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].contents, "partition " + std::to_string(c.partition));
  }
}

TEST_F(PartitionedDisk, PartitionsThatHoldNoVolumeAreRefusedWithTheReason) {
  struct Case {
    std::string mapping;
    std::string reason;
  };
  for (const Case& c : {
           Case{disk + "@1", "partition 1 (type 0x83) is no FAT volume: "},
           Case{disk + "@3", "partition 3 (type 0x05) is no FAT volume: "},
           Case{disk + "@4", "its partition table has no partition 4 (it has 1, 2, 3, 5, 6)"},
           Case{disk + "@7", "its partition table has no partition 7 (it has 1, 2, 3, 5, 6)"},
       }) {
    SCOPED_TRACE(c.mapping);
    std::string reason;
    EXPECT_FALSE(open_fat_image(c.mapping, reason));
    EXPECT_TRUE(reason.starts_with(c.reason)) << reason;
  }
}

// "@N" names a partition only when no file has the whole name; an image without partition
// table has none to name.
TEST_F(FatImageTest, PartitionSuffixOnlyWhereNoFileHasTheName) {
  const std::string floppy = (scratch / "floppy.img").string();
  must_run({"mkfs.fat", "-C", floppy, "1440"});
  fs::copy_file(floppy, scratch / "floppy@2");
  std::unique_ptr<FatImage> named = open((scratch / "floppy@2").string());
  ASSERT_TRUE(named);
  EXPECT_EQ(named->partition(), 0);
  std::string reason;
  EXPECT_FALSE(open_fat_image(floppy + "@2", reason));
  EXPECT_EQ(reason, "it has no partition table: the whole image is one FAT volume");
  EXPECT_FALSE(open_fat_image(floppy + "@0", reason));
  EXPECT_EQ(reason, "it has no partition 0: partitions are numbered from 1");
  EXPECT_FALSE(open_fat_image(floppy + "@x", reason));
  EXPECT_EQ(reason, "\"x\" after its \"@\" is not a partition number");
  EXPECT_FALSE(open_fat_image((scratch / "nowhere.img@2").string(), reason));
  EXPECT_EQ(reason, "it cannot be opened (No such file or directory)");
}

// A fixed root directory whose entries leave its last sector partly free takes that sector
// whole, and the data begin behind it, as DOS lays the volume out. (mkfs.fat -a and mtools lay
// such a volume out with the root a sector short, and Linux refuses it: the volume is made with
// 112 entries, seven whole sectors, and its count then set to 100, six sectors and a quarter.)
TEST_F(FatImageTest, FixedRootThatEndsInsideASector) {
  for (const char* type : {"12", "16"}) {
    SCOPED_TRACE(type);
    const std::string image = (scratch / ("root" + std::string(type) + ".img")).string();
    must_run({"mkfs.fat", "-C", "-a", "-r", "112", "-F", type, image, "16384"});
    const std::string contents = pseudo_random_bytes(5000, 10);
    must_run({"mcopy", "-i", image, scratch.file("DATA.BIN", contents), "::/"});
    must_run({"mmd", "-i", image, "::/Sub folder"});
    must_run({"mcopy", "-i", image, scratch.file("Inside.txt", "inside"), "::/Sub folder/"});
    const Listing listed = mdir_listing(image);
    put_bytes(image, 17, std::string("\x64\x00", 2));
    std::unique_ptr<FatImage> fat = open(image);
    ASSERT_TRUE(fat);
    ASSERT_EQ(fat->layout().root_entries, 100u);
    EXPECT_EQ(fat->layout().data_offset, fat->layout().root_offset + 7 * 512);
    EXPECT_EQ(reader_listing(*fat), listed);
    std::map<std::string, std::string> read;
    for (const ImageItem& item : read_whole_image(*fat, true)) {
      EXPECT_EQ(item.error, FatError::kNone) << item.path;
      if (!(item.entry.attribute & kDirectory)) read[item.path] = item.contents;
    }
    EXPECT_EQ(read.size(), 2u);
    EXPECT_TRUE(read["/DATA.BIN"] == contents) << "DATA.BIN reads otherwise";
    EXPECT_EQ(read["/Sub folder/Inside.txt"], "inside");
  }
}

// A volume whose boot sector gives it more sectors than its partition holds: what lies past
// the partition's end is not read, though the image goes on there (with the next partition).
TEST_F(FatImageTest, ClustersPastTheEndOfThePartitionAreNotRead) {
  const std::string disk = (scratch / "disk.img").string();
  std::ofstream(disk).close();
  fs::resize_file(disk, 16 << 20);
  must_run({"sfdisk", "-q", disk}, "label: dos\nstart=2048, size=4M, type=1\nsize=8M, type=83\n");
  must_run({"mkfs.fat", "--offset=2048", "-F", "12", disk, "8192"});
  const std::string volume = disk + "@@1048576";
  const std::string big = pseudo_random_bytes(5 << 20, 11);
  must_run({"mcopy", "-i", volume, scratch.file("NEAR.TXT", "near"), "::/"});
  must_run({"mcopy", "-i", volume, scratch.file("BIG.BIN", big), "::/"});
  must_run({"mcopy", "-i", volume, scratch.file("FAR.TXT", "far"), "::/"});
  ASSERT_EQ(must_run({"mtype", "-i", volume, "::/FAR.TXT"}), "far");
  std::unique_ptr<FatImage> fat = open(disk + "@1");
  ASSERT_TRUE(fat);
  std::map<std::string, std::pair<FatError, std::string>> read;
  for (const ImageItem& item : read_whole_image(*fat, true)) {
    read[item.path] = {item.error, item.contents};
  }
  EXPECT_EQ(read["/NEAR.TXT"], std::make_pair(FatError::kNone, std::string("near")));
  EXPECT_EQ(read["/BIG.BIN"].first, FatError::kTruncated);
  EXPECT_LT(read["/BIG.BIN"].second.size(), std::size_t{4 << 20});
  EXPECT_EQ(big.compare(0, read["/BIG.BIN"].second.size(), read["/BIG.BIN"].second), 0);
  EXPECT_EQ(read["/FAR.TXT"], std::make_pair(FatError::kTruncated, std::string()));
}

// A volume of another file system is refused with its name, where its magic tells it: an image
// that is one whole, and a disk whose partitions hold them (and one that holds nothing known).
TEST_F(FatImageTest, OtherFileSystemsAreNamed) {
  for (const char* tool : {"mke2fs", "mkfs.exfat", "mkntfs"}) {
    if (find_tool(tool).empty()) {
      GTEST_SKIP() << tool << " is not installed (Debian packages e2fsprogs, exfatprogs, ntfs-3g)";
    }
  }
  struct Kind {
    std::string name;
    std::vector<std::string> make;  // the command, the image's path to follow
  };
  const Kind kinds[] = {
      {"ext2", {"mke2fs", "-q", "-F", "-t", "ext2"}},
      {"ext3", {"mke2fs", "-q", "-F", "-t", "ext3"}},
      {"ext4", {"mke2fs", "-q", "-F", "-t", "ext4"}},
      {"exFAT", {"mkfs.exfat"}},
      {"NTFS", {"mkntfs", "-q", "-F", "-Q"}},
  };
  constexpr uint64_t kSectors = 8192;  // 4 MiB
  std::map<std::string, std::string> images;
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    const std::string image = (scratch / (kind.name + ".img")).string();
    std::ofstream(image).close();
    fs::resize_file(image, kSectors * 512);
    std::vector<std::string> make = kind.make;
    make.push_back(image);
    must_run(make);
    images[kind.name] = image;
    std::string reason;
    EXPECT_FALSE(open_fat_image(image, reason));
    EXPECT_EQ(reason, "it holds an " + kind.name + " volume, not a FAT one");
  }
  const std::string disk = (scratch / "disk.img").string();
  std::ofstream(disk).close();
  fs::resize_file(disk, (2048 + 4 * kSectors) * 512);
  std::string table = "label: dos\n";
  const char* types[] = {"83", "7", "7", "83"};
  for (uint64_t i = 0; i < 4; ++i) {
    table += "start=" + std::to_string(2048 + i * kSectors) + ", size=" + std::to_string(kSectors) +
             ", type=" + types[i] + "\n";
  }
  must_run({"sfdisk", "-q", disk}, table);
  const char* held[] = {"ext4", "exFAT", "NTFS"};
  for (uint64_t i = 0; i < 3; ++i)
    put_bytes(disk, (2048 + i * kSectors) * 512, file_bytes(images[held[i]]));
  struct Case {
    std::string mapping, reason;
  };
  for (const Case& c : {
           Case{disk + "@1",
                "partition 1 (type 0x83) is no FAT volume: it holds an ext4 volume, not a FAT one"},
           Case{
               disk + "@2",
               "partition 2 (type 0x07) is no FAT volume: it holds an exFAT volume, not a FAT one"},
           Case{disk + "@3",
                "partition 3 (type 0x07) is no FAT volume: it holds an NTFS volume, not a FAT one"},
           Case{disk + "@4",
                "partition 4 (type 0x83) is no FAT volume: its first sector holds no FAT boot "
                "sector"},
           Case{disk, "its partition table holds no FAT partition"},
       }) {
    SCOPED_TRACE(c.mapping);
    std::string reason;
    EXPECT_FALSE(open_fat_image(c.mapping, reason));
    EXPECT_EQ(reason, c.reason);
  }
}

// A FAT16 volume with the tree of the format tests, for what does not depend on the format.
class Fat16Image : public FatImageTest {
 protected:
  void SetUp() override {
    FatImageTest::SetUp();
    if (IsSkipped()) return;
    image = (scratch / "disk.img").string();
    must_run({"mkfs.fat", "-C", "-F", "16", image, "32768"});
    tree = copy_tree(scratch, image, 512, 2048, 32 << 20);
  }
  std::string image;
  CopiedTree tree;
};

// Threads that list the whole image and read every file of it at once, each in an order of
// its own, all list and read what was copied in.
TEST_F(Fat16Image, ThreadsListAndReadAtOnce) {
  std::unique_ptr<FatImage> fat = open(image);
  ASSERT_TRUE(fat);
  std::vector<ImageItem> files;
  for (ImageItem& item : read_whole_image(*fat, false)) {
    if (!(item.entry.attribute & kDirectory)) files.push_back(item);
  }
  ASSERT_EQ(files.size(), tree.files.size());
  constexpr int kThreads = 8;
  std::vector<int> wrong(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::size_t listed_files = 0;
      for (const ImageItem& item : read_whole_image(*fat, false)) {
        listed_files += tree.files.count(item.path);
      }
      if (listed_files != files.size()) ++wrong[t];
      for (std::size_t i = 0; i < files.size() * 4; ++i) {
        const ImageItem& item = files[(i * (t + 1) + t) % files.size()];
        FatError error;
        // Blocks of odd sizes, so that the runs begin and end inside clusters.
        const std::string contents = read_contents(*fat, item.entry, error, 1000 + 317 * t);
        if (error != FatError::kNone || contents != tree.files.at(item.path)) ++wrong[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong, std::vector<int>(kThreads, 0));
}

// Reading an image changes none of its bytes and none of its times, the access time included.
TEST_F(Fat16Image, ImageLeftAsItWas) {
  const std::string bytes = file_bytes(image);
  // Times long before the last change: a read that may change the access time then does.
  const timespec old[2] = {{946684800, 0}, {946684800, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, image.c_str(), old, 0), 0);
  struct stat before, after;
  ASSERT_EQ(stat(image.c_str(), &before), 0);
  {
    std::unique_ptr<FatImage> fat = open(image);
    ASSERT_TRUE(fat);
    read_whole_image(*fat, true);
    fat->disk_free();
  }
  ASSERT_EQ(stat(image.c_str(), &after), 0);
  EXPECT_EQ(file_bytes(image), bytes);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_ctim.tv_sec, before.st_ctim.tv_sec);
  EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
  EXPECT_EQ(after.st_atim.tv_sec, before.st_atim.tv_sec);
  EXPECT_EQ(after.st_atim.tv_nsec, before.st_atim.tv_nsec);
}

// FAT32's count of free clusters in its FSInfo sector is taken only when its signatures stand
// and it is no more than the volume's clusters; otherwise the FAT is counted.
TEST_F(FatImageTest, Fat32FreeCountFromFsInfoOnlyWhenItFits) {
  const std::string image = (scratch / "disk.img").string();
  must_run({"mkfs.fat", "-C", "-F", "32", "-s", "1", image, "65536"});
  must_run({"mcopy", "-i", image, scratch.file("DATA.BIN", std::string(100000, 'd')), "::/"});
  uint64_t used = 0, total = 0;
  ASSERT_TRUE(fsck_clusters(image, used, total));
  const int64_t counted = int64_t(total - used) * 512;
  uint64_t fsinfo = 0;
  {
    std::unique_ptr<FatImage> fat = open(image);
    ASSERT_TRUE(fat);
    fsinfo = fat->layout().fsinfo_offset;
    ASSERT_NE(fsinfo, 0u);
    EXPECT_EQ(fat->disk_free(), counted);
  }
  const std::string sector = file_bytes(image).substr(fsinfo, 512);
  auto little = [](uint32_t value) {
    return std::string{char(value), char(value >> 8), char(value >> 16), char(value >> 24)};
  };
  struct Case {
    const char* what;
    uint64_t at;
    std::string bytes;
    int64_t free;
  };
  for (const Case& c : {
           Case{"a count that fits", fsinfo + 488, little(1234), 1234 * 512},
           Case{"the volume's every cluster", fsinfo + 488, little(uint32_t(total)),
                int64_t(total) * 512},
           Case{"more than the volume's clusters", fsinfo + 488, little(uint32_t(total) + 1),
                counted},
           Case{"no count", fsinfo + 488, little(0xFFFFFFFF), counted},
           Case{"no lead signature", fsinfo, little(0x41615253), counted},
           Case{"no structure signature", fsinfo + 484, little(0), counted},
           Case{"no trail signature", fsinfo + 508, little(0), counted},
       }) {
    SCOPED_TRACE(c.what);
    put_bytes(image, fsinfo, sector);
    put_bytes(image, c.at, c.bytes);
    std::unique_ptr<FatImage> fat = open(image);
    ASSERT_TRUE(fat);
    EXPECT_EQ(fat->disk_free(), c.free);
  }
}

// mkfs.fat makes FAT32 volumes of fewer clusters than others would; the type is taken from the
// parameter block, as Linux takes it.
TEST_F(FatImageTest, Fat32OfFewClusters) {
  const std::string image = (scratch / "small.img").string();
  must_run({"mkfs.fat", "-C", "-F", "32", image, "21504"});
  uint64_t used = 0, total = 0;
  ASSERT_TRUE(fsck_clusters(image, used, total));
  std::unique_ptr<FatImage> fat = open(image);
  ASSERT_TRUE(fat);
  EXPECT_EQ(fat->layout().type, FatType::kFat32);
  EXPECT_EQ(fat->layout().cluster_count, total);
  EXPECT_LT(total, 65525u);
  EXPECT_TRUE(read_whole_image(*fat, true).empty());
}

// What is no image is refused with the reason: a folder, a FIFO (without waiting for a
// writer), a file that is not there, one the user may not read.
TEST_F(FatImageTest, WhatCannotBeOpenedIsRefusedWithTheReason) {
  fs::create_directory(scratch / "folder");
  ASSERT_EQ(mkfifo((scratch / "fifo").c_str(), 0644), 0);
  struct Case {
    std::string mapping;
    std::string reason;
  };
  for (const Case& c : {
           Case{(scratch / "folder").string(), "it is not a regular file"},
           Case{(scratch / "fifo").string(), "it is not a regular file"},
           Case{(scratch / "missing.img").string(),
                "it cannot be opened (No such file or directory)"},
       }) {
    SCOPED_TRACE(c.mapping);
    std::string reason;
    EXPECT_FALSE(open_fat_image(c.mapping, reason));
    EXPECT_EQ(reason, c.reason);
  }
  // The file denied to the user that reads it: as root, a child that runs as nobody.
  const std::string denied = scratch.file("denied.img", std::string(4096, '\0'));
  ASSERT_EQ(chmod(denied.c_str(), 0), 0);
  ASSERT_EQ(chmod(scratch.folder().c_str(), 0711), 0);
  ChildOptions options;
  options.unprivileged = true;
  const ChildOutcome outcome = run_bounded(
      [&] {
        std::string reason;
        if (!open_fat_image(denied, reason)) std::printf("%s", reason.c_str());
      },
      options);
  EXPECT_EQ(outcome.exit_code, 0) << describe(outcome);
  EXPECT_EQ(outcome.out, "it cannot be opened (Permission denied)");
}

// Where this machine lets a test mount the image with the kernel's own FAT driver (root, a
// loop device, a kernel with vfat): the same names, sizes and contents through both.
TEST_F(Fat16Image, SameAsTheKernelsDriver) {
  std::string why_not;
  const auto kernel = kernel_view(image, scratch, why_not);
  if (!kernel) GTEST_SKIP() << why_not;
  std::unique_ptr<FatImage> fat = open(image);
  ASSERT_TRUE(fat);
  ImageView reader;
  for (const ImageItem& item : read_whole_image(*fat, true)) {
    reader[item.path] =
        item.entry.attribute & kDirectory ? std::nullopt : std::optional(item.contents);
  }
  EXPECT_EQ(reader, *kernel);
}

}  // namespace
}  // namespace pwk
