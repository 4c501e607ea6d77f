// Damaged and hostile disk images: a small volume of each FAT type, made by mkfs.fat and
// mtools, broken one way at a time. Each damage is its own error where the drive meets it (a
// file read, a directory entered or listed, the image opened), the rest of the image reads on,
// and nothing hangs or reads past the volume.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "platform/dos/disk/fat/fat_image.h"
#include "platform/dos/disk/fat/fat_image_testing.h"
#include "platform/dos/disk/image_tools_testing.h"

namespace pwk {
namespace {

namespace fs = std::filesystem;

// One sector per cluster, as SetUp asks of mkfs.fat with "-s 1". File sizes and expected chain
// lengths are counted in it, so the test checks it against the opened image before any row runs.
constexpr uint32_t kClusterBytes = 512;

// What the undamaged image holds: its layout, the chain of every path, and where the
// directory entry of each 8.3 name the damages name stands.
struct Undamaged {
  // Must be built from an intact image. The chain walk below has no guard against a loop, so a
  // chain that led back into itself would never end here.
  Undamaged(const std::string& path, const FatImage& image) : layout(image.layout()) {
    for (const ImageItem& item : read_whole_image(image, false)) {
      std::vector<uint32_t>& chain = chains[item.path];
      // Clusters are numbered from 2, so an item whose first cluster is 0 gets an empty chain,
      // still recorded under its path. The walk stops at the first link that is not kNext, which
      // leaves the last cluster of the chain in the list.
      for (uint32_t cluster = item.entry.first_cluster; cluster >= 2;) {
        chain.push_back(cluster);
        FatLink link;
        if (image.table().link(cluster, link) != FatError::kNone || link.kind != FatLink::kNext) {
          break;
        }
        cluster = link.cluster;
      }
    }
    const std::string bytes = file_bytes(path);
    for (const char* name : {"CHAIN   BIN", "OTHER   TXT", "DIR        ", "SUB        "}) {
      // The search skips the boot sector and takes the first match. Directory entries are 32 bytes
      // long and aligned to 32, so a match elsewhere is no entry. Throwing here keeps the damages
      // from writing to a wrong offset.
      const std::size_t at = bytes.find(name, 512);
      if (at == std::string::npos || at % 32 != 0)
        throw std::runtime_error("no entry " + std::string(name));
      entries[name] = at;
    }
  }
  FatLayout layout;
  std::map<std::string, std::vector<uint32_t>> chains;
  std::map<std::string, uint64_t> entries;
};

// A copy of the undamaged image, broken in place.
class Damage {
 public:
  // Keeps a reference to `undamaged`, which must outlive this object. Offsets and clusters come
  // from there and not from the damaged file, so they stay right after an earlier step of the same
  // damage has broken the structures they were read from.
  Damage(std::string path, const Undamaged& undamaged)
      : path_(std::move(path)), undamaged_(undamaged) {}
  const FatLayout& layout() const { return undamaged_.layout; }
  bool fat32() const { return layout().type == FatType::kFat32; }
  uint32_t last() const { return layout().last_cluster(); }
  // The value that marks a bad cluster, in the width of each FAT type's entries; FAT32 uses only
  // the low 28 bits of its 32.
  uint32_t bad() const {
    return layout().type == FatType::kFat12   ? 0xFF7
           : layout().type == FatType::kFat16 ? 0xFFF7
                                              : 0x0FFFFFF7;
  }
  // The `n`th cluster of the chain of `path`.
  uint32_t cluster(const std::string& path, std::size_t n = 0) const {
    // Both lookups throw when the path is unknown or the chain has no `n`th cluster, so a row that
    // no longer fits the image fails instead of damaging something else. `n` counts from 0:
    // "/CHAIN.BIN" has clusters 0 to 3.
    return undamaged_.chains.at(path).at(n);
  }
  // The data area begins with cluster 2, hence the subtraction: cluster 5 stands 3 * 512 = 1536
  // bytes behind data_offset. `cluster` must be at least 2, or the unsigned difference wraps.
  uint64_t cluster_offset(uint32_t cluster) const {
    return layout().data_offset + uint64_t{cluster - 2} * layout().cluster_bytes;
  }

  // The FAT's entry for `cluster` set to `value`.
  void set_link(uint32_t cluster, uint32_t value) {
    // Only the FAT in use is changed, the one the layout's offset leads to; further copies of the
    // FAT keep the old link.
    const uint64_t fat = layout().fat_offset;
    switch (layout().type) {
      case FatType::kFat12: {
        // Two FAT12 entries share three bytes, so entry n begins at byte n * 3 / 2, rounded down:
        // entry 4 at byte 6, entry 5 at byte 7, in the middle of the byte they share.
        const uint64_t at = fat + cluster * 3 / 2;
        const std::string old = file_bytes(path_).substr(at, 2);
        uint32_t pair = static_cast<uint8_t>(old[0]) | static_cast<uint8_t>(old[1]) << 8;
        // An odd entry is the high 12 bits of the pair, an even one the low 12; the other 4 bits
        // belong to the neighbour and must survive. With a pair of 0xABCD and the value 0xFF7, an
        // odd cluster gives 0xFF7D and an even one 0xAFF7.
        pair = cluster % 2 ? (pair & 0x000F) | value << 4 : (pair & 0xF000) | (value & 0xFFF);
        write(at, pair, 2);
        break;
      }
      case FatType::kFat16:
        write(fat + cluster * 2, value, 2);
        break;
      case FatType::kFat32:
        // Writes all 32 bits, the top four that are no part of the link included. The values the
        // rows pass leave those at 0.
        write(fat + cluster * 4, value, 4);
        break;
    }
  }
  // In the directory entry of the 8.3 name `name` (11 bytes, as stored):
  void set_first_cluster(const std::string& name, uint32_t cluster) {
    // The entry holds the cluster number in two halves, the low 16 bits at byte 26 and the high 16
    // at byte 20. The high half counts on FAT32 only, so it is left alone on the other types.
    write(entry(name) + 26, cluster & 0xFFFF, 2);
    if (fat32()) write(entry(name) + 20, cluster >> 16, 2);
  }
  // Changes the size alone and leaves the chain as it is. A size of 10 * 512 = 5120 bytes on
  // CHAIN.BIN then asks for ten clusters where its chain has four, which is the kChainShort row.
  void set_size(const std::string& name, uint32_t size) { write(entry(name) + 28, size, 4); }
  // The entry of `to` becomes a copy of the entry of `from`, named `renamed`.
  void copy_entry(const std::string& from, const std::string& to, const std::string& renamed) {
    // The whole entry is copied first and its name overwritten after, so that attribute, first
    // cluster and size stay those of `from`. `renamed` must be 11 bytes, padded with spaces; a
    // longer one would run into the attribute. The entry that stood at `to` is gone.
    put_bytes(path_, entry(to), file_bytes(path_).substr(entry(from), 32));
    put_bytes(path_, entry(to), renamed);
  }
  // Stores the low `count` bytes of `value`, lowest first, as FAT fields are: 3000 in two bytes
  // becomes B8 0B. Rows that change the sector count clear the 16-bit field at byte 19 first,
  // because parameters_of looks at the 32-bit field at byte 32 only when the 16-bit one is 0.
  void write(uint64_t at, uint64_t value, int count) {
    std::string bytes(count, '\0');
    for (int i = 0; i < count; ++i) bytes[i] = static_cast<char>(value >> (8 * i));
    put_bytes(path_, at, bytes);
  }
  // The `count` bytes at `a` and those at `b` change places.
  void swap_bytes(uint64_t a, uint64_t b, std::size_t count) {
    // Both ranges are taken from this one reading, so the second write still puts back what `a`
    // held before the first. The ranges must not overlap.
    const std::string bytes = file_bytes(path_);
    put_bytes(path_, a, bytes.substr(b, count));
    put_bytes(path_, b, bytes.substr(a, count));
  }
  // What an image cut in its root directory gives depends on the type. lay_out holds a fixed root
  // against the image's length and refuses it. A FAT32 root is a chain of clusters that lay_out
  // does not look at, so the image opens and the error shows on "/".
  void truncate(uint64_t size) { fs::resize_file(path_, size); }
  void replace_all(const std::string& text) {
    std::ofstream(path_, std::ios::binary | std::ios::trunc) << text;
  }

 private:
  uint64_t entry(const std::string& name) const { return undamaged_.entries.at(name); }

  std::string path_;
  const Undamaged& undamaged_;
};

// Where a damage shows: the image refused with a reason that begins so, or an error on the
// item of `path` (kNone: the damage does no harm).
struct Outcome {
  // Not empty means the image must be refused, and path and error are then not looked at. It is
  // compared as a beginning only, so a row can stop before numbers that differ between volumes, as
  // "its FAT of " does.
  std::string reason;
  std::string path;
  FatError error = FatError::kNone;
};
Outcome refused(std::string reason) {
  return {std::move(reason), "", FatError::kNone};
}
Outcome at(std::string path, FatError error) {
  return {"", std::move(path), error};
}

// The volumes a row applies to: kFixedRoot means FAT12 and FAT16, whose root directory has a place
// and size of its own, unlike the root of FAT32.
enum Types { kAll, kFixedRoot, kFat32Only };

struct Row {
  const char* what;
  Types types;
  // Runs before `outcome`, which gets the same Damage as const, so that an expected reason can be
  // worked out from the layout, such as the length at which the image was cut.
  std::function<void(Damage&)> damage;
  std::function<Outcome(const Damage&)> outcome;
};

using E = FatError;
// Names as a directory entry stores them: 8 + 3 bytes, padded with spaces, without a dot. Each
// must also be in the list that Undamaged searches for, or the lookup of its entry throws.
const std::string kChain = "CHAIN   BIN", kOther = "OTHER   TXT", kDir = "DIR        ",
                  kSub = "SUB        ";

// clang-format off
const std::vector<Row>& rows() {
  // Built at the first call and shared by the three volumes, so no row holds a cluster number of
  // its own; each asks the Damage it is given. TWO.BIN fills its two clusters exactly, so the link
  // of its second lies behind its size. The rows tell two cases apart there: a link back to the
  // start is still kChainLoop, while a link to a free cluster does no harm.
  static const std::vector<Row> table = {
      {"a file's chain loops", kAll, [](Damage& d) { d.set_link(d.cluster("/CHAIN.BIN", 2), d.cluster("/CHAIN.BIN")); },
       [](const Damage&) { return at("/CHAIN.BIN", E::kChainLoop); }},
      {"a file's chain loops behind its size", kAll, [](Damage& d) { d.set_link(d.cluster("/TWO.BIN", 1), d.cluster("/TWO.BIN")); },
       [](const Damage&) { return at("/TWO.BIN", E::kChainLoop); }},
      {"a file's chain leads to a free cluster", kAll, [](Damage& d) { d.set_link(d.cluster("/CHAIN.BIN", 1), 0); },
       [](const Damage&) { return at("/CHAIN.BIN", E::kChainFree); }},
      {"a file's chain leads to a bad cluster", kAll, [](Damage& d) { d.set_link(d.cluster("/CHAIN.BIN", 1), d.bad()); },
       [](const Damage&) { return at("/CHAIN.BIN", E::kChainReserved); }},
      {"a file's chain leads to cluster 1", kAll, [](Damage& d) { d.set_link(d.cluster("/CHAIN.BIN", 1), 1); },
       [](const Damage&) { return at("/CHAIN.BIN", E::kChainReserved); }},
      {"a file's chain leads past the last cluster", kAll, [](Damage& d) { d.set_link(d.cluster("/CHAIN.BIN", 1), d.last() + 1); },
       [](const Damage&) { return at("/CHAIN.BIN", E::kChainOutOfRange); }},
      {"a file longer than its chain", kAll, [](Damage& d) { d.set_size(kChain, 10 * kClusterBytes); },
       [](const Damage&) { return at("/CHAIN.BIN", E::kChainShort); }},
      {"a file with a size and no cluster", kAll, [](Damage& d) { d.set_first_cluster(kOther, 0); },
       [](const Damage&) { return at("/OTHER.TXT", E::kChainShort); }},
      {"a file that begins past the last cluster", kAll, [](Damage& d) { d.set_first_cluster(kOther, d.last() + 1); },
       [](const Damage&) { return at("/OTHER.TXT", E::kChainOutOfRange); }},
      {"a chain broken behind the file's size does no harm", kAll, [](Damage& d) { d.set_link(d.cluster("/TWO.BIN", 1), 0); },
       [](const Damage&) { return at("/TWO.BIN", E::kNone); }},
      {"a directory that is the one above it", kAll, [](Damage& d) { d.set_first_cluster(kSub, d.cluster("/DIR")); },
       [](const Damage&) { return at("/DIR/SUB", E::kDirectoryCycle); }},
      {"a directory that is the root", kAll, [](Damage& d) { d.set_first_cluster(kDir, d.fat32() ? d.layout().root_cluster : 0); },
       [](const Damage&) { return at("/DIR", E::kDirectoryCycle); }},
      {"a directory on a file's cluster", kAll, [](Damage& d) { d.set_first_cluster(kDir, d.cluster("/OTHER.TXT")); },
       [](const Damage&) { return at("/DIR", E::kDirectoryCrossLinked); }},
      {"a second entry for a directory", kAll, [](Damage& d) { d.copy_entry(kDir, kOther, "DIR2       "); },
       [](const Damage&) { return at("/DIR2", E::kDirectoryCrossLinked); }},
      {"a directory whose dots follow its files", kAll, [](Damage& d) { d.swap_bytes(d.cluster_offset(d.cluster("/FULL")), d.cluster_offset(d.cluster("/FULL")) + 64, 64); },
       [](const Damage&) { return at("/FULL/F01.TXT", E::kNone); }},
      {"a directory whose dots are deleted", kAll, [](Damage& d) { d.write(d.cluster_offset(d.cluster("/FULL")), 0xE5, 1); d.write(d.cluster_offset(d.cluster("/FULL")) + 32, 0xE5, 1); },
       [](const Damage&) { return at("/FULL", E::kDirectoryCrossLinked); }},
      {"a directory whose chain loops", kAll, [](Damage& d) { d.set_link(d.cluster("/FULL", 1), d.cluster("/FULL")); },
       [](const Damage&) { return at("/FULL", E::kChainLoop); }},
      {"a directory whose chain leads to a free cluster", kAll, [](Damage& d) { d.set_link(d.cluster("/FULL"), 0); },
       [](const Damage&) { return at("/FULL", E::kChainFree); }},
      {"a directory chain broken behind its end mark does no harm", kAll, [](Damage& d) { d.set_link(d.cluster("/FULL", 2), 0); },
       [](const Damage&) { return at("/FULL/F40.TXT", E::kNone); }},
      {"an image cut inside a file", kAll, [](Damage& d) { d.truncate(d.cluster_offset(d.cluster("/CHAIN.BIN", 2))); },
       [](const Damage&) { return at("/CHAIN.BIN", E::kTruncated); }},
      {"an image cut inside its FAT", kAll, [](Damage& d) { d.truncate(d.layout().fat_offset + 100); },
       [](const Damage& d) { return refused("the image ends " + std::to_string(d.layout().fat_offset + 100) + " bytes into the volume, before its FAT does"); }},
      {"an image cut inside its root directory", kFixedRoot, [](Damage& d) { d.truncate(d.layout().root_offset + 10); },
       [](const Damage&) { return refused("the image ends"); }},
      {"an image cut inside its root directory", kFat32Only, [](Damage& d) { d.truncate(d.cluster_offset(d.layout().root_cluster) + 10); },
       [](const Damage&) { return at("/", E::kTruncated); }},
      {"an image shorter than a sector", kAll, [](Damage& d) { d.truncate(300); },
       [](const Damage&) { return refused("it is 300 bytes long, shorter than a sector"); }},
      {"no bytes per sector", kAll, [](Damage& d) { d.write(11, 0, 2); },
       [](const Damage&) { return refused("its boot sector gives 0 bytes per sector"); }},
      {"3000 bytes per sector", kAll, [](Damage& d) { d.write(11, 3000, 2); },
       [](const Damage&) { return refused("its boot sector gives 3000 bytes per sector"); }},
      {"no sectors per cluster", kAll, [](Damage& d) { d.write(13, 0, 1); },
       [](const Damage&) { return refused("its boot sector gives 0 sectors per cluster"); }},
      {"3 sectors per cluster", kAll, [](Damage& d) { d.write(13, 3, 1); },
       [](const Damage&) { return refused("its boot sector gives 3 sectors per cluster"); }},
      {"no reserved sector", kAll, [](Damage& d) { d.write(14, 0, 2); },
       [](const Damage&) { return refused("its boot sector gives no reserved sector"); }},
      {"no FAT", kAll, [](Damage& d) { d.write(16, 0, 1); },
       [](const Damage&) { return refused("its boot sector gives no FAT"); }},
      {"a media byte no disk has", kAll, [](Damage& d) { d.write(21, 0x12, 1); },
       [](const Damage&) { return refused("its boot sector gives the media byte 0x12"); }},
      {"no sectors", kAll, [](Damage& d) { d.write(19, 0, 2); d.write(32, 0, 4); },
       [](const Damage&) { return refused("its boot sector gives no sectors"); }},
      {"no room for data", kAll, [](Damage& d) { d.write(19, 0, 2); d.write(32, d.layout().fat_offset / 512, 4); },
       [](const Damage&) { return refused("its boot sector leaves no room for data"); }},
      {"more clusters than its FAT holds", kAll, [](Damage& d) { d.write(19, 0, 2); d.write(32, d.layout().volume_bytes / 512 * 2, 4); },
       [](const Damage&) { return refused("its FAT of "); }},
      {"no FAT sectors", kFixedRoot, [](Damage& d) { d.write(22, 0, 2); },
       [](const Damage&) { return refused("its boot sector gives a FAT32 volume a fixed root directory"); }},
      {"no FAT sectors", kFat32Only, [](Damage& d) { d.write(36, 0, 4); },
       [](const Damage&) { return refused("its boot sector gives no sectors to the FAT"); }},
      {"no root directory", kFixedRoot, [](Damage& d) { d.write(17, 0, 2); },
       [](const Damage&) { return refused("its boot sector gives no root directory"); }},
      {"a root directory past the last cluster", kFat32Only, [](Damage& d) { d.write(44, d.last() + 1, 4); },
       [](const Damage&) { return refused("its root directory begins at cluster"); }},
      {"an exFAT volume", kAll, [](Damage& d) { d.write(3, 0x2020205441465845, 8); d.write(11, 0, 2); },
       [](const Damage&) { return refused("it holds an exFAT volume, not a FAT one"); }},
      {"text, no disk", kAll, [](Damage& d) { d.replace_all(std::string(2000, 'x')); },
       [](const Damage&) { return refused("its first sector holds neither a FAT boot sector nor a partition table"); }},
      {"an image of one byte", kAll, [](Damage& d) { d.truncate(1); },
       [](const Damage&) { return refused("it is 1 byte long, shorter than a sector"); }},
      {"an empty file", kAll, [](Damage& d) { d.truncate(0); },
       [](const Damage&) { return refused("it is 0 bytes long, shorter than a sector"); }},
  };
  return table;
}
// clang-format on

// A copy of `bytes` as `path` that leaves out the runs of zeros, as the image made by
// mkfs.fat does: copying the images whole for every damage would take most of the test's time.
void write_sparse(const std::string& bytes, const std::string& path) {
  constexpr std::size_t kBlock = 4096;
  const std::string zeros(kBlock, '\0');
  fs::remove(path);
  std::ofstream(path).close();
  // The full length is set at once, since zero blocks are never written and a file ending in them
  // would come out short. Growing from an empty file also makes each skipped block read as zeros,
  // with nothing left of the damage before.
  fs::resize_file(path, bytes.size());
  // Opened for reading as well as writing, because an output stream alone would cut the file back
  // to nothing.
  std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
  for (std::size_t at = 0; at < bytes.size(); at += kBlock) {
    const std::size_t count = std::min(kBlock, bytes.size() - at);
    // The last block may be shorter than kBlock, so just its `count` bytes are held against as
    // many zeros.
    if (bytes.compare(at, count, zeros, 0, count) == 0) continue;
    file.seekp(static_cast<std::streamoff>(at));
    file.write(bytes.data() + at, static_cast<std::streamsize>(count));
  }
}

// A volume to make: `mkfs` holds the arguments that choose its FAT type, `kib` its size in KiB, as
// text because it goes onto the command line. With one sector per cluster the size must suit the
// type: 1440 KiB are 2880 sectors, below the 4085 clusters where lay_out begins to read FAT16, and
// 16384 KiB are 32768 sectors, well above.
struct Volume {
  FatType type;
  std::vector<std::string> mkfs;
  const char* kib;
};

// Found by GoogleTest through its name and arguments, to show the parameter in its messages
// instead of the bytes of the struct.
void PrintTo(const Volume& volume, std::ostream* out) {
  *out << volume.kib << " KiB";
}

class Damaged : public ::testing::TestWithParam<Volume> {
 protected:
  void SetUp() override {
    const std::string missing = missing_image_tools();
    // A skip in SetUp also keeps the test body from running, so the body can rely on the base
    // image having been made.
    if (!missing.empty()) GTEST_SKIP() << "the image tools are not installed (" << missing << ")";
    base = (scratch / "base.img").string();
    std::vector<std::string> mkfs = {"mkfs.fat", "-C", "-s", "1"};
    mkfs.insert(mkfs.end(), GetParam().mkfs.begin(), GetParam().mkfs.end());
    mkfs.push_back(base);
    mkfs.push_back(GetParam().kib);
    must_run(mkfs);
    const fs::path host = scratch / "host";
    // SUB lies inside DIR so that a row can point it back at the directory above it.
    fs::create_directories(host / "DIR" / "SUB");
    fs::create_directories(host / "FULL");
    // Four clusters, so that a link broken at the second or third still has part of the file in
    // front of it and part behind.
    std::ofstream(host / "CHAIN.BIN") << std::string(4 * kClusterBytes, 'c');
    std::ofstream(host / "TWO.BIN") << std::string(2 * kClusterBytes, 't');
    std::ofstream(host / "OTHER.TXT") << "other";
    std::ofstream(host / "DIR" / "SUB" / "FILE.TXT") << "file";
    // 40 files and the dots fill a directory's first two clusters and part of the third.
    for (int i = 1; i <= 40; ++i) {
      // With "." and ".." the directory has 42 entries of 32 bytes, 1344 in all: 1024 fill two
      // clusters and 320 go into the third. The end mark thus stands inside the third cluster, and
      // a broken link behind that cluster is never needed.
      std::ofstream(host / "FULL" / ((i < 10 ? "F0" : "F") + std::to_string(i) + ".TXT")) << "f";
    }
    // One at a time, so that the entries stand in this order.
    for (const char* name : {"CHAIN.BIN", "TWO.BIN", "DIR", "OTHER.TXT", "FULL"}) {
      // DIR comes before OTHER.TXT because one row turns the entry of OTHER.TXT into a second
      // entry for DIR's cluster, and expects the error on that later one, DIR2.
      must_run({"mcopy", "-s", "-i", base, (host / name).string(), "::/"});
    }
  }
  ScratchFolder scratch;
  std::string base;
};

TEST_P(Damaged, EachDamageIsItsOwnErrorWhereItIsMet) {
  std::string reason;
  std::unique_ptr<FatImage> undamaged = open_fat_image(base, reason);
  ASSERT_TRUE(undamaged) << reason;
  // The rows count on this type and cluster size, so a mismatch ends the test here rather than
  // showing up as a wrong error in some row.
  ASSERT_EQ(undamaged->layout().type, GetParam().type);
  ASSERT_EQ(undamaged->layout().cluster_bytes, kClusterBytes);
  const Undamaged layout(base, *undamaged);
  // Rows break the links of the second and third clusters of FULL, so the chain must have exactly
  // these three.
  ASSERT_EQ(layout.chains.at("/FULL").size(), 3u);
  const std::string damaged = (scratch / "damaged.img").string();
  const std::string base_bytes = file_bytes(base);
  for (const Row& row : rows()) {
    const bool fixed_root = GetParam().type != FatType::kFat32;
    if ((row.types == kFixedRoot && !fixed_root) || (row.types == kFat32Only && fixed_root))
      continue;
    SCOPED_TRACE(row.what);
    // Every row starts from a fresh copy, so damages never add up and the order of the rows does
    // not matter.
    write_sparse(base_bytes, damaged);
    Damage damage(damaged, layout);
    row.damage(damage);
    const Outcome expected = row.outcome(damage);
    std::unique_ptr<FatImage> image = open_fat_image(damaged, reason);
    if (!expected.reason.empty()) {
      EXPECT_FALSE(image);
      EXPECT_TRUE(reason.starts_with(expected.reason)) << reason;
      // A refused image has no items to look at; the row is done.
      continue;
    }
    // Ends the test for this volume, so the rows after it do not run; the trace names the row that
    // failed.
    ASSERT_TRUE(image) << reason;
    std::map<std::string, FatError> errors;
    for (const ImageItem& item : read_whole_image(*image, true)) errors[item.path] = item.error;
    // Asked before the lookup below, since operator[] would add a missing path with kNone, and a
    // row that expects no harm would pass without its file being listed.
    ASSERT_TRUE(errors.count(expected.path)) << expected.path << " is not listed";
    // Only the path the row names is compared. One damage can reach other items too, as an image
    // cut inside CHAIN.BIN also loses whatever lies behind the cut.
    EXPECT_EQ(errors[expected.path], expected.error)
        << expected.path << ": " << describe(errors[expected.path]);
  }
}

INSTANTIATE_TEST_SUITE_P(Volumes, Damaged,
                         ::testing::Values(Volume{FatType::kFat12, {"-F", "12"}, "1440"},
                                           Volume{FatType::kFat16, {"-F", "16"}, "16384"},
                                           Volume{FatType::kFat32, {"-F", "32"}, "36864"}),
                         [](const ::testing::TestParamInfo<Volume>& info) {
                           // Names each instance after its FAT type. GoogleTest needs these names
                           // to be unique, so a second volume of the same type would need a name
                           // that tells it apart.
                           return info.param.type == FatType::kFat12   ? "Fat12"
                                  : info.param.type == FatType::kFat16 ? "Fat16"
                                                                       : "Fat32";
                         });

}  // namespace
}  // namespace pwk
