// A FAT volume in a disk image: opening it, listing its directories, entering them, reading
// clusters and the disk figures.
#include "platform/dos/image/fat_image.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_set>

#include "platform/dos/dos.h"
#include "platform/dos/image/image_file.h"
#include "platform/dos/image/little_endian.h"

namespace pwk {
namespace {

// A directory holds at most 65,536 entries of 32 bytes.
constexpr uint64_t kMostDirectoryBytes = 65536 * 32;

// disk_free believes the stored free count only when all three of these marks are in place.
constexpr uint32_t kFsInfoLead = 0x41615252;
constexpr uint32_t kFsInfoStructure = 0x61417272;
constexpr uint32_t kFsInfoTrail = 0xAA550000;

// The array type makes the compiler insist on 11 characters and the closing zero, the full
// blank-padded name.
bool is_named(const uint8_t* raw, const char (&name)[12]) {
  return std::memcmp(raw, name, 11) == 0 && (raw[11] & kDirectory);
}

// The partition number of a mapping that ends in "@N", N from 1 to 999; 0 when it does not.
int partition_suffix(std::string_view mapping, std::string_view& path) {
  // The last "@" counts, so "a@b@2" is partition 2 of "a@b".
  const std::size_t at = mapping.rfind('@');
  if (at == std::string_view::npos) return 0;
  const std::string_view digits = mapping.substr(at + 1);
  // A leading zero is refused, which rules out both "@0" and "@01". `path` is set only once the
  // digits have passed.
  if (digits.empty() || digits.size() > 3 || digits[0] == '0') return 0;
  int number = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    number = number * 10 + (c - '0');
  }
  path = mapping.substr(0, at);
  return number;
}

// Marks each subdirectory entry whose first cluster an earlier one names already.
void mark_shared_clusters(std::vector<FatEntry>& entries) {
  std::unordered_set<uint32_t> named;
  for (FatEntry& entry : entries) {
    // The dot entries name this directory and its parent by design, so they are no sign of
    // sharing.
    if (!(entry.attribute & kDirectory) || entry.name == "." || entry.name == "..") continue;
    // insert reports false for a cluster already in the set: of two entries naming cluster 7, only
    // the second is marked.
    entry.shares_cluster = !named.insert(entry.first_cluster).second;
  }
}

}  // namespace

FatImage::FatImage(int fd, const ImageVolume& volume)
    : fd_(fd), volume_(volume), table_(fd, volume.first_byte, volume.layout) {}

// The image owns the descriptor given to its constructor, and table_ was built on the same one, so
// neither may be used after this.
FatImage::~FatImage() {
  close(fd_);
}

int64_t FatImage::disk_size() const {
  // Widened before multiplying, since 2,000,000 clusters of 4096 bytes already exceed 32 bits.
  return int64_t{layout().cluster_count} * layout().cluster_bytes;
}

int64_t FatImage::disk_free() const {
  const FatLayout& l = layout();
  if (l.fsinfo_offset != 0) {
    uint8_t sector[512];
    // A count above the number of clusters, such as FFFFFFFFh, is not believed either; that and a
    // failed read both lead to counting the table.
    if (read_image(fd_, volume_.first_byte + l.fsinfo_offset, sector, sizeof sector) ==
            FatError::kNone &&
        little_32(sector) == kFsInfoLead && little_32(sector + 484) == kFsInfoStructure &&
        little_32(sector + 508) == kFsInfoTrail && little_32(sector + 488) <= l.cluster_count) {
      return int64_t{little_32(sector + 488)} * l.cluster_bytes;
    }
  }
  uint32_t free = 0;
  // -1 tells the caller that the free space is not known, as distinct from a full volume's 0.
  if (table_.count_free(free) != FatError::kNone) return -1;
  return int64_t{free} * l.cluster_bytes;
}

FatDirectory FatImage::root() const {
  FatDirectory root;
  // Outside FAT32 the root has an area of its own and no cluster chain, so 0 stands for it.
  root.cluster = layout().type == FatType::kFat32 ? layout().root_cluster : 0;
  return root;
}

FatError FatImage::enter(const FatDirectory& parent, const FatEntry& entry,
                         FatDirectory& child) const {
  const uint32_t cluster = entry.first_cluster;
  // Refusing each cluster on the path from the root keeps a walk down the tree from going round
  // forever.
  if (cluster == 0 || cluster == parent.cluster ||
      std::find(parent.above.begin(), parent.above.end(), cluster) != parent.above.end()) {
    return FatError::kDirectoryCycle;
  }
  const FatLink first = table_.classify(cluster);
  // Tested apart from the other kinds: an end value is a normal link within a chain, but it names
  // no cluster where a directory could start.
  if (first.kind == FatLink::kEnd) return FatError::kChainOutOfRange;
  if (first.kind != FatLink::kNext) return chain_error(first.kind);
  if (entry.shares_cluster) return FatError::kDirectoryCrossLinked;
  child.root = false;
  child.cluster = cluster;
  // A child of the root gets 0, the value its ".." normally holds, even on FAT32. With a root at
  // cluster 2, parent is 0 while `above` receives 2.
  child.parent = parent.root ? 0 : parent.cluster;
  child.above = parent.above;
  child.above.push_back(parent.cluster);
  return FatError::kNone;
}

bool FatImage::leads_back(const FatDirectory& directory, const uint8_t* first_entries) const {
  // ".." must be the second entry, so the caller has to supply at least 64 bytes.
  const uint8_t* dots = first_entries + 32;
  if (!is_named(first_entries, ".          ") || !is_named(dots, "..         ")) return false;
  const uint32_t named =
      little_16(dots + 26) | (layout().type == FatType::kFat32 ? little_16(dots + 20) << 16 : 0);
  // A ".." that leads to the root names cluster 0; FAT32 volumes made by some systems name
  // the root's own cluster instead.
  return named == directory.parent ||
         (directory.parent == 0 && layout().type == FatType::kFat32 && named == root().cluster);
}

// When a chain breaks partway, the entries decoded before the break stay in `entries` beside the
// returned error, so a caller can still show them.
FatError FatImage::list(const FatDirectory& directory, std::vector<FatEntry>& entries) const {
  entries.clear();
  const FatLayout& l = layout();
  DirectoryDecoder decoder(l.type == FatType::kFat32);
  std::vector<uint8_t> bytes;
  if (directory.root && l.type != FatType::kFat32) {
    bytes.resize(uint64_t{l.root_entries} * 32);
    const FatError error =
        read_image(fd_, volume_.first_byte + l.root_offset, bytes.data(), bytes.size());
    if (error != FatError::kNone) return error;
    decoder.decode(bytes.data(), bytes.size(), entries);
    mark_shared_clusters(entries);
    return FatError::kNone;
  }
  // The chain first, as far as it goes whole: a loop found before any cluster is read twice.
  const std::size_t most_clusters = std::max<std::size_t>(1, kMostDirectoryBytes / l.cluster_bytes);
  std::vector<uint32_t> clusters;
  std::unordered_set<uint32_t> held;
  FatError chain = FatError::kNone;
  for (uint32_t cluster = directory.cluster;;) {
    if (!held.insert(cluster).second) {
      chain = FatError::kChainLoop;
      break;
    }
    if (clusters.size() == most_clusters) {
      chain = FatError::kDirectoryTooLong;
      break;
    }
    clusters.push_back(cluster);
    FatLink link;
    // A break is only remembered here, because the end mark may turn up in the clusters gathered
    // so far.
    if ((chain = table_.link(cluster, link)) != FatError::kNone) break;
    if (link.kind == FatLink::kEnd) break;
    if ((chain = chain_error(link.kind)) != FatError::kNone) break;
    cluster = link.cluster;
  }
  // Then its clusters, a run of neighbours in one read, until the end mark.
  for (std::size_t i = 0; i < clusters.size();) {
    // Clusters 5, 6, 7, 9 become two reads, one of three clusters and one of a single cluster.
    std::size_t run = 1;
    while (i + run < clusters.size() && clusters[i + run] == clusters[i] + run) ++run;
    bytes.resize(run * l.cluster_bytes);
    const FatError error = read_clusters(clusters[i], 0, bytes.data(), bytes.size());
    if (error != FatError::kNone) {
      // Replaces any break noted in the chain, which lies further on than the cluster that failed.
      chain = error;
      break;
    }
    // Only the first cluster holds the dot entries. Checking before the decoding leaves `entries`
    // empty when the directory is refused.
    if (i == 0 && !directory.root && !leads_back(directory, bytes.data())) {
      return FatError::kDirectoryCrossLinked;
    }
    // Past the end mark DOS reads nothing, so a break in the chain behind it does no harm.
    if (decoder.decode(bytes.data(), bytes.size(), entries)) {
      chain = FatError::kNone;
      break;
    }
    i += run;
  }
  mark_shared_clusters(entries);
  return chain;
}

FatError FatImage::read_clusters(uint32_t cluster, uint64_t offset, uint8_t* destination,
                                 std::size_t count) const {
  // Data clusters are numbered from 2, so a smaller number would wrap; callers pass only numbers
  // that were classified or followed as links. Cluster 5 with 2048-byte clusters starts 3 * 2048 =
  // 6144 bytes into the data area.
  const uint64_t at =
      layout().data_offset + uint64_t{cluster - 2} * layout().cluster_bytes + offset;
  // Measured against the volume and not the image, so a read cannot run on into whatever follows
  // the partition.
  if (at + count > volume_.bytes) return FatError::kTruncated;
  return read_image(fd_, volume_.first_byte + at, destination, count);
}

std::unique_ptr<FatImage> open_fat_image_at(int fd, uint64_t image_bytes, int partition,
                                            std::string& reason) {
  ImageVolume volume;
  if (!find_image_volume(fd, image_bytes, partition, volume, reason)) {
    // This function takes over `fd` in either case: it is closed here on failure, or else by the
    // FatImage.
    close(fd);
    return nullptr;
  }
  return std::make_unique<FatImage>(fd, volume);
}

std::unique_ptr<FatImage> open_fat_image(std::string_view mapping, std::string& reason) {
  uint64_t bytes = 0;
  // The whole mapping is tried as a file name first, so an existing file called "disk@2" is opened
  // itself. Only when no such file exists is the suffix taken as a partition number. errno has to
  // be looked at before another call can change it.
  int fd = open_image_file(std::string(mapping), bytes, reason);
  int partition = 0;
  std::string_view path;
  if (fd < 0 && errno == ENOENT && (partition = partition_suffix(mapping, path)) != 0) {
    fd = open_image_file(std::string(path), bytes, reason);
  }
  if (fd < 0) return nullptr;
  return open_fat_image_at(fd, bytes, partition, reason);
}

}  // namespace pwk
