// A VHD disk read by pwk itself: fixed (the disk, then a footer), dynamic (a footer's copy, a
// header, a table of blocks, each block a bitmap of its sectors and then the sectors, the footer
// at the end) and differencing (a dynamic disk whose sectors its bitmaps leave unset are its
// parent's). The parent is found by the relative path the header's locators give, or else by
// the name the header holds, inside the image's folder only, and must carry the identifier the
// child was made over. A read is pread calls on the files and nothing else, so threads share
// one chain.
#include <algorithm>
#include <cstring>

#include "platform/dos/disk/container/big_endian.h"
#include "platform/dos/disk/container/library_chain.h"
#include "platform/dos/disk/disk_content.h"
#include "platform/shared/utf8.h"

namespace pwk {
namespace {

constexpr uint32_t kFixed = 2, kDynamic = 3, kDifferencing = 4;
constexpr uint32_t kUnallocated = 0xFFFFFFFF;
constexpr std::size_t kFooterBytes = 512, kHeaderBytes = 1024;
// The largest block table read: 64 MiB, for 16 Mi blocks (32 TiB of 2 MiB blocks).
constexpr uint64_t kMostBlocks = uint64_t{1} << 24;

// The one's complement of the sum of `count` bytes but the four at `checksum`.
uint32_t checksum_of(const uint8_t* bytes, std::size_t count, std::size_t checksum) {
  uint32_t sum = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (i < checksum || i >= checksum + 4) sum += bytes[i];
  }
  return ~sum;
}

// UTF-16 text, most or least significant byte first, up to its first NUL, as UTF-8.
std::string from_utf16(const uint8_t* text, std::size_t bytes, bool big) {
  std::string utf8;
  const auto unit = [&](std::size_t i) -> uint32_t {
    return big ? text[i] << 8 | text[i + 1] : text[i + 1] << 8 | text[i];
  };
  for (std::size_t i = 0; i + 1 < bytes; i += 2) {
    uint32_t code = unit(i);
    if (code == 0) break;
    if (code >= 0xD800 && code < 0xDC00 && i + 3 < bytes && unit(i + 2) >= 0xDC00 &&
        unit(i + 2) < 0xE000) {
      code = 0x10000 + ((code - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
      i += 2;
    } else if (code >= 0xD800 && code < 0xE000) {
      code = 0xFFFD;
    }
    append_utf8(utf8, code);
  }
  return utf8;
}

// One disk of the chain, as its footer and header lay it out.
struct VhdDisk {
  const FileBlocks* file = nullptr;
  uint32_t type = 0;
  uint64_t size = 0;
  uint8_t identifier[16] = {};
  // Dynamic and differencing disks:
  uint64_t block_bytes = 0;
  uint64_t bitmap_bytes = 0;
  std::vector<uint32_t> blocks;  // the sector where each block's bitmap begins, or kUnallocated
  uint8_t parent_identifier[16] = {};
  std::string parent_name;
};

bool read_footer(const FileBlocks& file, uint8_t (&footer)[kFooterBytes], std::string& reason) {
  // The footer at the end, or for a dynamic disk its copy at the start.
  for (const std::size_t bytes : {kFooterBytes, kFooterBytes - 1}) {
    std::memset(footer, 0, sizeof footer);
    if (file.size() >= bytes && file.read(file.size() - bytes, footer, bytes) == BlockRead::kDone &&
        std::memcmp(footer, "conectix", 8) == 0 &&
        checksum_of(footer, bytes, 64) == big_32(footer + 64)) {
      return true;
    }
  }
  if (file.size() >= kFooterBytes && file.read(0, footer, kFooterBytes) == BlockRead::kDone &&
      std::memcmp(footer, "conectix", 8) == 0 &&
      checksum_of(footer, kFooterBytes, 64) == big_32(footer + 64) &&
      big_32(footer + 60) != kFixed) {
    return true;
  }
  reason = "its VHD footer is damaged";
  return false;
}

// The relative path a locator of the header names (the "W2ru" kind, UTF-16 least significant
// byte first), or else the parent's name in the header (UTF-16 most significant byte first).
std::string parent_name_of(const FileBlocks& file, const uint8_t* header) {
  for (int i = 0; i < 8; ++i) {
    const uint8_t* locator = header + 576 + 24 * i;
    const uint32_t bytes = big_32(locator + 8);
    if (std::memcmp(locator, "W2ru", 4) != 0 || bytes == 0 || bytes > 4096) continue;
    std::vector<uint8_t> text(bytes);
    if (file.read(big_64(locator + 16), text.data(), bytes) != BlockRead::kDone) continue;
    if (std::string name = from_utf16(text.data(), bytes, false); !name.empty()) return name;
  }
  return from_utf16(header + 64, 512, true);
}

bool read_layout(const FileBlocks& file, VhdDisk& disk, std::string& reason) {
  uint8_t footer[kFooterBytes];
  if (!read_footer(file, footer, reason)) return false;
  disk.file = &file;
  disk.type = big_32(footer + 60);
  disk.size = big_64(footer + 48);
  std::memcpy(disk.identifier, footer + 68, 16);
  if (disk.type == kFixed) {
    if (disk.size > file.size() - std::min<uint64_t>(file.size(), kFooterBytes - 1)) {
      reason = "its footer gives a disk of " + std::to_string(disk.size) +
               " bytes, more than the file holds";
      return false;
    }
    return true;
  }
  if (disk.type != kDynamic && disk.type != kDifferencing) {
    reason = "its footer gives the disk type " + std::to_string(disk.type);
    return false;
  }
  uint8_t header[kHeaderBytes];
  const uint64_t header_at = big_64(footer + 16);
  if (header_at > file.size() || file.read(header_at, header, sizeof header) != BlockRead::kDone ||
      std::memcmp(header, "cxsparse", 8) != 0 ||
      checksum_of(header, sizeof header, 36) != big_32(header + 36)) {
    reason = "its dynamic disk header is damaged";
    return false;
  }
  disk.block_bytes = big_32(header + 32);
  if (disk.block_bytes < 512 || (disk.block_bytes & (disk.block_bytes - 1)) != 0) {
    reason = "its header gives blocks of " + std::to_string(disk.block_bytes) + " bytes";
    return false;
  }
  const uint64_t sectors = disk.block_bytes / 512;
  disk.bitmap_bytes = ((sectors + 7) / 8 + 511) / 512 * 512;
  const uint64_t needed = disk.size / disk.block_bytes + (disk.size % disk.block_bytes != 0);
  const uint64_t table_at = big_64(header + 16);
  if (needed > big_32(header + 28) || needed > kMostBlocks || table_at > file.size() ||
      needed * 4 > file.size() - table_at) {
    reason = "its block table does not hold the disk's " + std::to_string(needed) + " blocks";
    return false;
  }
  std::vector<uint8_t> table(needed * 4);
  if (file.read(table_at, table.data(), table.size()) != BlockRead::kDone) {
    reason = "its block table cannot be read";
    return false;
  }
  disk.blocks.resize(needed);
  for (uint64_t i = 0; i < needed; ++i) disk.blocks[i] = big_32(&table[i * 4]);
  if (disk.type == kDifferencing) {
    std::memcpy(disk.parent_identifier, header + 40, 16);
    disk.parent_name = parent_name_of(file, header);
    std::replace(disk.parent_name.begin(), disk.parent_name.end(), '\\', '/');
  }
  return true;
}

class VhdChain : public OwnChain {
 public:
  uint64_t size() const override { return disks_.front().size; }

  std::vector<VhdDisk> disks_;

 private:
  // What disk `level` gives where it holds no sector: its parent's, or zeros.
  BlockRead read_below(std::size_t level, uint64_t offset, uint8_t* destination,
                       std::size_t count) {
    if (disks_[level].type != kDifferencing) {
      std::memset(destination, 0, count);
      return BlockRead::kDone;
    }
    const VhdDisk& parent = disks_[level + 1];
    if (offset > parent.size || count > parent.size - offset) return BlockRead::kFailed;
    return read_disk(level + 1, offset, destination, count);
  }

  BlockRead read_disk(std::size_t level, uint64_t offset, uint8_t* destination,
                      std::size_t count) override {
    const VhdDisk& disk = disks_[level];
    if (disk.type == kFixed) return fail_short(disk.file->read(offset, destination, count));
    while (count > 0) {
      const uint64_t block = offset / disk.block_bytes;
      const uint64_t within = offset % disk.block_bytes;
      const std::size_t piece = std::min<uint64_t>(count, disk.block_bytes - within);
      const BlockRead read = disk.blocks[block] == kUnallocated
                                 ? read_below(level, offset, destination, piece)
                                 : read_block(level, block, within, destination, piece);
      if (read != BlockRead::kDone) return read;
      offset += piece;
      destination += piece;
      count -= piece;
    }
    return BlockRead::kDone;
  }

  // Reads `count` bytes from `within` bytes into allocated block `block`: each run of sectors
  // its bitmap sets from the block, each other run from below.
  BlockRead read_block(std::size_t level, uint64_t block, uint64_t within, uint8_t* destination,
                       std::size_t count) {
    const VhdDisk& disk = disks_[level];
    const uint64_t start = uint64_t{disk.blocks[block]} * 512;
    const uint64_t first = within / 512, last = (within + count - 1) / 512;
    std::vector<uint8_t> bitmap(last / 8 - first / 8 + 1);
    if (BlockRead read = disk.file->read(start + first / 8, bitmap.data(), bitmap.size());
        read != BlockRead::kDone) {
      return BlockRead::kFailed;
    }
    const auto is_set = [&](uint64_t sector) {
      return (bitmap[sector / 8 - first / 8] >> (7 - sector % 8) & 1) != 0;
    };
    const uint64_t data = start + disk.bitmap_bytes;
    uint64_t at = within;
    const uint64_t end = within + count;
    while (at < end) {
      const bool set = is_set(at / 512);
      uint64_t run_end = std::min(end, (at / 512 + 1) * 512);
      while (run_end < end && is_set(run_end / 512) == set) run_end = std::min(end, run_end + 512);
      uint8_t* to = destination + (at - within);
      const std::size_t run = run_end - at;
      const BlockRead read = set ? fail_short(disk.file->read(data + at, to, run))
                                 : read_below(level, block * disk.block_bytes + at, to, run);
      if (read != BlockRead::kDone) return read;
      at = run_end;
    }
    return BlockRead::kDone;
  }

  // A file that ends before a sector its table names is damaged: the read fails.
  static BlockRead fail_short(BlockRead read) {
    return read == BlockRead::kDone ? read : BlockRead::kFailed;
  }
};

}  // namespace

std::unique_ptr<LibraryChain> open_vhd_chain(ContainerFiles& files, std::string& reason) {
  auto chain = std::make_unique<VhdChain>();
  VhdDisk disk;
  if (!read_layout(files.image(), disk, reason)) return nullptr;
  chain->disks_.push_back(std::move(disk));
  while (chain->disks_.back().type == kDifferencing) {
    const std::string name = chain->disks_.back().parent_name;
    if (name.empty()) {
      reason = "it names no parent disk";
      return nullptr;
    }
    const FileBlocks* parent = files.take(name, "its parent disk", true, reason);
    if (parent == nullptr) return nullptr;
    const DiskContent content = identify_disk_content(*parent);
    VhdDisk above;
    std::string why;
    if (content != DiskContent::kVhdFixed && content != DiskContent::kVhdDynamic &&
        content != DiskContent::kVhdDifferencing) {
      reason = "its parent disk " + quoted(name) + " is " + describe(content) + ", not a VHD";
      return nullptr;
    }
    if (!read_layout(*parent, above, why)) {
      reason = "its parent disk " + quoted(name) + " cannot be read: " + why;
      return nullptr;
    }
    if (std::memcmp(above.identifier, chain->disks_.back().parent_identifier, 16) != 0) {
      reason = "its parent disk " + quoted(name) + " is not the disk it was made over";
      return nullptr;
    }
    chain->disks_.push_back(std::move(above));
  }
  return chain;
}

}  // namespace pwk
