// A FAT volume in a disk image: opening it, listing its directories, entering them, reading
// clusters and the disk figures.
#include "platform/dos/disk/fat/fat_image.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "platform/dos/disk/fat/fat_layout.h"
#include "platform/dos/disk/file_blocks.h"
#include "platform/dos/disk/image_mapping.h"
#include "platform/dos/disk/little_endian.h"
#include "platform/dos/dos_constants.h"

namespace pwk {
namespace {

// A directory holds at most 65,536 entries.
constexpr uint64_t kMostDirectoryBytes = 65536 * fat::dir_entry::kBytes;

// Whether `entries`, a subdirectory's, hold its "." entry, which names its own first cluster.
bool names_itself(const std::vector<FatEntry>& entries, uint32_t cluster) {
  return std::any_of(entries.begin(), entries.end(), [&](const FatEntry& entry) {
    return entry.name == "." && (entry.attribute & kDirectory) && entry.first_cluster == cluster;
  });
}

// Marks each subdirectory entry whose first cluster an earlier one names already.
void mark_shared_clusters(std::vector<FatEntry>& entries) {
  std::unordered_set<uint32_t> named;
  for (FatEntry& entry : entries) {
    if (!(entry.attribute & kDirectory) || entry.name == "." || entry.name == "..") continue;
    entry.shares_cluster = !named.insert(entry.first_cluster).second;
  }
}

}  // namespace

bool FatWalk::enter(uint32_t cluster, uint32_t parent) {
  std::lock_guard lock(mutex_);
  const auto [entered, fresh] = parent_of_.emplace(cluster, parent);
  return fresh || entered->second == parent;
}

FatImage::FatImage(FatVolume volume)
    : volume_(std::move(volume)), table_(*volume_.bytes, volume_.layout) {}

int64_t FatImage::disk_size() const {
  return int64_t{layout().cluster_count} * layout().cluster_bytes;
}

int64_t FatImage::disk_free() const {
  using namespace fat::fsinfo;
  const FatLayout& l = layout();
  if (l.fsinfo_offset != 0) {
    uint8_t sector[kBytes];
    if (volume_.bytes->read(l.fsinfo_offset, sector, sizeof sector) == BlockRead::kDone &&
        little_32(sector + kLeadSignature) == kLead &&
        little_32(sector + kStructSignature) == kStruct &&
        little_32(sector + kTrailSignature) == kTrail &&
        little_32(sector + kFreeCount) <= l.cluster_count) {
      return int64_t{little_32(sector + kFreeCount)} * l.cluster_bytes;
    }
  }
  uint32_t free = 0;
  if (table_.count_free(free) != FatError::kNone) return -1;
  return int64_t{free} * l.cluster_bytes;
}

uint32_t FatImage::root_cluster() const {
  return layout().type == FatType::kFat32 ? layout().root_cluster : 0;
}

FatDirectory FatImage::root() const {
  FatDirectory root;
  root.cluster = root_cluster();
  root.walk = std::make_shared<FatWalk>();
  return root;
}

FatError FatImage::enter(const FatDirectory& parent, const FatEntry& entry,
                         FatDirectory& child) const {
  const uint32_t cluster = entry.first_cluster;
  if (cluster == 0 || cluster == parent.cluster || cluster == root_cluster()) {
    return FatError::kDirectoryCycle;
  }
  const FatLink first = table_.classify(cluster);
  if (first.kind == FatLink::kEnd) return FatError::kChainOutOfRange;
  if (first.kind != FatLink::kNext) return chain_error(first.kind);
  if (entry.shares_cluster || !parent.walk->enter(cluster, parent.cluster)) {
    return FatError::kDirectoryCrossLinked;
  }
  child.root = false;
  child.cluster = cluster;
  child.walk = parent.walk;
  return FatError::kNone;
}

FatError FatImage::list(const FatDirectory& directory, std::vector<FatEntry>& entries) const {
  entries.clear();
  const FatLayout& l = layout();
  DirectoryDecoder decoder(l.type == FatType::kFat32);
  std::vector<uint8_t> bytes;
  if (directory.root && l.type != FatType::kFat32) {
    bytes.resize(uint64_t{l.root_entries} * fat::dir_entry::kBytes);
    const FatError error =
        fat_error_of(volume_.bytes->read(l.root_offset, bytes.data(), bytes.size()));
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
    if ((chain = table_.link(cluster, link)) != FatError::kNone) break;
    if (link.kind == FatLink::kEnd) break;
    if ((chain = chain_error(link.kind)) != FatError::kNone) break;
    cluster = link.cluster;
  }
  // Then its clusters, a run of neighbours in one read, until the end mark.
  bool read_any = false;
  for (std::size_t i = 0; i < clusters.size();) {
    std::size_t run = 1;
    while (i + run < clusters.size() && clusters[i + run] == clusters[i] + run) ++run;
    bytes.resize(run * l.cluster_bytes);
    const FatError error = read_clusters(clusters[i], 0, bytes.data(), bytes.size());
    if (error != FatError::kNone) {
      chain = error;
      break;
    }
    read_any = true;
    // Past the end mark DOS reads nothing, so a break in the chain behind it does no harm.
    if (decoder.decode(bytes.data(), bytes.size(), entries)) {
      chain = FatError::kNone;
      break;
    }
    i += run;
  }
  // A subdirectory's "." may stand anywhere, behind its files in a damaged one; a cluster that
  // holds none is no directory's, as a file's is not.
  if (read_any && !directory.root && !names_itself(entries, directory.cluster)) {
    entries.clear();
    return FatError::kDirectoryCrossLinked;
  }
  mark_shared_clusters(entries);
  return chain;
}

FatError FatImage::read_clusters(uint32_t cluster, uint64_t offset, uint8_t* destination,
                                 std::size_t count) const {
  const uint64_t at =
      layout().data_offset + uint64_t{cluster - 2} * layout().cluster_bytes + offset;
  return fat_error_of(volume_.bytes->read(at, destination, count));
}

std::unique_ptr<FatImage> open_fat_image_on(std::shared_ptr<const BlockSource> disk, int partition,
                                            std::string& reason) {
  FatVolume volume;
  if (!find_fat_volume(disk, partition, volume, reason)) return nullptr;
  return std::make_unique<FatImage>(std::move(volume));
}

std::unique_ptr<FatImage> open_fat_image(const std::string& mapping, std::string& reason) {
  const ImageMapping image = image_mapping(mapping);
  if (!image.fault.empty()) {
    reason = image.fault;
    return nullptr;
  }
  // What names no image is opened all the same, for the reason it is none.
  uint64_t bytes = 0;
  const int fd = open_image_file(image.file.empty() ? mapping : image.file, bytes, reason);
  if (fd < 0) return nullptr;
  return open_fat_image_on(std::make_shared<FileBlocks>(fd, bytes), image.partition, reason);
}

}  // namespace pwk
