// A qcow or qcow2 disk read by pwk itself: the header, the first-level table read whole, the
// second-level tables and the clusters read where a read needs them, compressed clusters
// inflated with zlib; and the backing file, inside the image's folder only, a qcow image too or
// the raw disk it holds. A read is pread calls on the files, and the inflating of a compressed
// cluster in a buffer of the reading thread's own, so threads share one chain.
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/dos/disk/container/big_endian.h"
#include "platform/dos/disk/container/library_chain.h"
#include "platform/dos/disk/disk_content.h"

namespace pwk {
namespace {

// The largest first-level table read: 64 MiB of entries.
constexpr uint64_t kMostL1Bytes = uint64_t{64} << 20;

// qcow2's incompatible features: a dirty image reads as it stands; one marked corrupt, with an
// external data file, another compression than zlib or extended second-level entries is
// refused, as is any feature pwk does not know.
constexpr uint64_t kDirty = 1, kCorrupt = 2, kExternalData = 4, kCompressionType = 8,
                   kExtendedL2 = 16;

// One disk of the chain: a qcow image, or the raw disk a backing file holds.
struct QcowDisk {
  const FileBlocks* file = nullptr;
  uint64_t serial = 0;  // this disk's own number, no other disk's in the run
  bool raw = false;
  int version = 0;
  uint64_t size = 0;
  unsigned cluster_bits = 0;
  unsigned l2_bits = 0;
  std::vector<uint64_t> l1;
  std::string backing_name;

  uint64_t cluster_bytes() const { return uint64_t{1} << cluster_bits; }
};

// Where a cluster of the disk is: nowhere (the backing file's, or zeros), zeros, stored at
// `offset`, or compressed in `bytes` bytes from `offset`.
struct Cluster {
  enum Kind { kAbsent, kZeros, kStored, kCompressed } kind = kAbsent;
  uint64_t offset = 0;
  uint64_t bytes = 0;
};

bool read_header(const FileBlocks& file, QcowDisk& disk, std::string& reason) {
  uint8_t header[112] = {};
  if (file.read(0, header, std::min<uint64_t>(sizeof header, file.size())) != BlockRead::kDone) {
    reason = "its header cannot be read";
    return false;
  }
  static std::atomic<uint64_t> disks_read{0};
  disk.file = &file;
  disk.serial = ++disks_read;
  disk.version = static_cast<int>(big_32(header + 4));
  disk.size = big_64(header + 24);
  uint64_t l1_at = big_64(header + 40);
  uint64_t l1_entries;
  uint32_t encryption;
  if (disk.version == 1) {
    disk.cluster_bits = header[32];
    disk.l2_bits = header[33];
    encryption = big_32(header + 36);
    if (disk.cluster_bits < 9 || disk.cluster_bits > 16 || disk.l2_bits < 6 || disk.l2_bits > 16) {
      reason = "its header gives clusters of 2^" + std::to_string(disk.cluster_bits) +
               " bytes in tables of 2^" + std::to_string(disk.l2_bits);
      return false;
    }
    const unsigned covered = disk.cluster_bits + disk.l2_bits;
    l1_entries = (disk.size >> covered) + ((disk.size & ((uint64_t{1} << covered) - 1)) != 0);
  } else {
    disk.cluster_bits = big_32(header + 20);
    encryption = big_32(header + 32);
    l1_entries = big_32(header + 36);
    if (disk.cluster_bits < 9 || disk.cluster_bits > 21) {
      reason = "its header gives clusters of 2^" + std::to_string(disk.cluster_bits) + " bytes";
      return false;
    }
    disk.l2_bits = disk.cluster_bits - 3;
    const uint64_t features = disk.version >= 3 ? big_64(header + 72) : 0;
    const uint32_t header_bytes = disk.version >= 3 ? big_32(header + 100) : 72;
    const bool zstd = (features & kCompressionType) != 0 && header_bytes > 104 && header[104] != 0;
    const char* refused = (features & kCorrupt) != 0        ? "qemu marked it corrupt"
                          : (features & kExternalData) != 0 ? "its data is in another file"
                          : zstd                          ? "its clusters are compressed with zstd"
                          : (features & kExtendedL2) != 0 ? "it has subclusters"
                          : (features & ~uint64_t{kDirty | kCompressionType}) != 0
                              ? "it uses features pwk does not know"
                              : nullptr;
    if (refused != nullptr) {
      reason = refused;
      return false;
    }
    const unsigned covered = disk.cluster_bits + disk.l2_bits;
    const uint64_t needed =
        (disk.size >> covered) + ((disk.size & ((uint64_t{1} << covered) - 1)) != 0);
    if (l1_entries < needed) {
      reason = "its first-level table of " + std::to_string(l1_entries) +
               " entries does not cover the disk";
      return false;
    }
    l1_entries = needed;
  }
  if (encryption != 0) {
    reason = "it is encrypted";
    return false;
  }
  if (l1_entries * 8 > kMostL1Bytes || l1_at > file.size() ||
      l1_entries * 8 > file.size() - l1_at) {
    reason = "its first-level table lies outside the file";
    return false;
  }
  std::vector<uint8_t> table(l1_entries * 8);
  if (file.read(l1_at, table.data(), table.size()) != BlockRead::kDone) {
    reason = "its first-level table cannot be read";
    return false;
  }
  disk.l1.resize(l1_entries);
  for (uint64_t i = 0; i < l1_entries; ++i) disk.l1[i] = big_64(&table[i * 8]);
  const uint64_t name_at = big_64(header + 8);
  const uint32_t name_bytes = big_32(header + 16);
  if (name_at != 0 && name_bytes != 0) {
    if (name_bytes > 1023 || name_at > file.size() || name_bytes > file.size() - name_at) {
      reason = "the name of its backing file lies outside the file";
      return false;
    }
    disk.backing_name.resize(name_bytes);
    if (file.read(name_at, reinterpret_cast<uint8_t*>(disk.backing_name.data()), name_bytes) !=
        BlockRead::kDone) {
      reason = "the name of its backing file cannot be read";
      return false;
    }
  }
  return true;
}

// The cluster that holds `offset` of `disk`; false when its tables cannot be read.
bool find_cluster(const QcowDisk& disk, uint64_t offset, Cluster& cluster) {
  const uint64_t l2_index = (offset >> disk.cluster_bits) & ((uint64_t{1} << disk.l2_bits) - 1);
  const uint64_t l1_entry = disk.l1[offset >> (disk.cluster_bits + disk.l2_bits)];
  const uint64_t l2_at =
      disk.version == 1 ? l1_entry : l1_entry & 0x00FFFFFFFFFFFE00;  // bits 9 to 55
  cluster = Cluster{};
  if (l2_at == 0) return true;
  uint8_t raw[8];
  if (disk.file->read(l2_at + l2_index * 8, raw, sizeof raw) != BlockRead::kDone) return false;
  const uint64_t entry = big_64(raw);
  if (disk.version == 1) {
    if ((entry >> 63) != 0) {
      const unsigned shift = 63 - disk.cluster_bits;
      cluster = {Cluster::kCompressed, entry & ((uint64_t{1} << shift) - 1),
                 (entry >> shift) & (disk.cluster_bytes() - 1)};
    } else if (entry != 0) {
      cluster = {Cluster::kStored, entry, 0};
    }
    return true;
  }
  if ((entry >> 62 & 1) != 0) {
    const unsigned shift = 62 - (disk.cluster_bits - 8);
    const uint64_t at = entry & ((uint64_t{1} << shift) - 1);
    const uint64_t sectors = (entry & ((uint64_t{1} << 62) - 1)) >> shift;
    cluster = {Cluster::kCompressed, at, (sectors + 1) * 512 - (at & 511)};
    return true;
  }
  const uint64_t at = entry & 0x00FFFFFFFFFFFE00;
  if ((entry & 1) != 0 && disk.version >= 3) {
    cluster.kind = Cluster::kZeros;
  } else if (at != 0) {
    cluster = {Cluster::kStored, at, 0};
  }
  return true;
}

// The compressed cluster `cluster` of `disk` inflated, in the reading thread's buffer.
const uint8_t* inflate_cluster(const QcowDisk& disk, const Cluster& cluster) {
  thread_local std::vector<uint8_t> packed, cluster_bytes;
  // The cluster held is known by its disk's serial number, which no later disk takes.
  thread_local uint64_t held_disk = 0;
  thread_local uint64_t held_offset = 0;
  if (held_disk == disk.serial && held_offset == cluster.offset) return cluster_bytes.data();
  held_disk = 0;
  // The compressed bytes may run past the end of the file by the rest of their last sector.
  if (cluster.offset > disk.file->size()) return nullptr;
  const uint64_t bytes =
      std::min({cluster.bytes, disk.file->size() - cluster.offset, disk.cluster_bytes() + 512});
  packed.resize(bytes);
  cluster_bytes.resize(disk.cluster_bytes());
  if (disk.file->read(cluster.offset, packed.data(), bytes) != BlockRead::kDone) return nullptr;
  z_stream stream{};
  if (inflateInit2(&stream, -12) != Z_OK) return nullptr;
  stream.next_in = packed.data();
  stream.avail_in = static_cast<uInt>(bytes);
  stream.next_out = cluster_bytes.data();
  stream.avail_out = static_cast<uInt>(cluster_bytes.size());
  const int result = inflate(&stream, Z_FINISH);
  const bool whole = (result == Z_STREAM_END || result == Z_BUF_ERROR) && stream.avail_out == 0;
  inflateEnd(&stream);
  if (!whole) return nullptr;
  held_disk = disk.serial;
  held_offset = cluster.offset;
  return cluster_bytes.data();
}

class QcowChain : public OwnChain {
 public:
  uint64_t size() const override { return disks_.front().size; }

  std::vector<QcowDisk> disks_;

 private:
  BlockRead read_disk(std::size_t level, uint64_t offset, uint8_t* destination,
                      std::size_t count) override {
    const QcowDisk& disk = disks_[level];
    // Past the end of a backing disk, a disk reads as zeros.
    if (offset >= disk.size) {
      std::memset(destination, 0, count);
      return BlockRead::kDone;
    }
    if (offset + count > disk.size) {
      const std::size_t inside = disk.size - offset;
      std::memset(destination + inside, 0, count - inside);
      count = inside;
    }
    if (disk.raw) {
      return disk.file->read(offset, destination, count) == BlockRead::kDone ? BlockRead::kDone
                                                                             : BlockRead::kFailed;
    }
    while (count > 0) {
      const uint64_t within = offset & (disk.cluster_bytes() - 1);
      const std::size_t piece = std::min<uint64_t>(count, disk.cluster_bytes() - within);
      Cluster cluster;
      if (!find_cluster(disk, offset, cluster)) return BlockRead::kFailed;
      switch (cluster.kind) {
        case Cluster::kAbsent:
          if (level + 1 < disks_.size()) {
            if (read_disk(level + 1, offset, destination, piece) != BlockRead::kDone) {
              return BlockRead::kFailed;
            }
            break;
          }
          [[fallthrough]];
        case Cluster::kZeros:
          std::memset(destination, 0, piece);
          break;
        case Cluster::kStored:
          if (disk.file->read(cluster.offset + within, destination, piece) != BlockRead::kDone) {
            return BlockRead::kFailed;
          }
          break;
        case Cluster::kCompressed: {
          const uint8_t* inflated = inflate_cluster(disk, cluster);
          if (inflated == nullptr) return BlockRead::kFailed;
          std::memcpy(destination, inflated + within, piece);
          break;
        }
      }
      offset += piece;
      destination += piece;
      count -= piece;
    }
    return BlockRead::kDone;
  }
};

}  // namespace

std::unique_ptr<LibraryChain> open_qcow_chain(ContainerFiles& files, std::string& reason) {
  auto chain = std::make_unique<QcowChain>();
  QcowDisk disk;
  if (!read_header(files.image(), disk, reason)) return nullptr;
  chain->disks_.push_back(std::move(disk));
  while (!chain->disks_.back().raw && !chain->disks_.back().backing_name.empty()) {
    const std::string name = chain->disks_.back().backing_name;
    const FileBlocks* parent = files.take(name, "its backing file", true, reason);
    if (parent == nullptr) return nullptr;
    const DiskContent content = identify_disk_content(*parent);
    QcowDisk below;
    if (content == DiskContent::kQcow || content == DiskContent::kQcow2) {
      std::string why;
      if (!read_header(*parent, below, why)) {
        reason = "its backing file " + quoted(name) + " cannot be read: " + why;
        return nullptr;
      }
    } else if (is_container(content)) {
      reason = "its backing file " + quoted(name) + " is " + describe(content) +
               ", which pwk reads beneath a qcow image only as a qcow image or a raw disk";
      return nullptr;
    } else {
      below.file = parent;
      below.raw = true;
      below.size = parent->size();
    }
    chain->disks_.push_back(std::move(below));
  }
  return chain;
}

}  // namespace pwk
