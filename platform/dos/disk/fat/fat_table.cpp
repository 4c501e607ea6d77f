// FAT entries read in pieces, each thread keeping the pieces it used last; the free count.
#include "platform/dos/disk/fat/fat_table.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "platform/dos/disk/little_endian.h"

namespace pwk {
namespace {

// An even count makes a FAT12 piece a whole number of bytes, 4096 * 12 / 8 = 6144, so no 12-bit
// entry straddles two pieces. FAT32 needs the most, 16384 bytes.
constexpr uint32_t kPieceEntries = 4096;
constexpr uint32_t kMostPieceBytes = kPieceEntries * 4;

// The pieces one thread used last, of whichever tables.
struct PieceKeeping {
  struct Slot {
    uint64_t table = 0;  // 0: empty
    uint32_t piece = 0;
    uint64_t used = 0;
    uint8_t bytes[kMostPieceBytes];
  };
  Slot slots[4];
  uint64_t clock = 0;
};

// Made by a thread's first lookup in link and freed when the thread ends; all tables the thread
// reads compete for the same slots.
thread_local std::unique_ptr<PieceKeeping> kept_pieces;
// Ids begin at 1, since 0 marks an empty slot. As each table draws a new one, pieces left by a
// destroyed table never match a later table, even one at the same address.
std::atomic<uint64_t> next_table_id{1};

}  // namespace

FatError chain_error(FatLink::Kind kind) {
  switch (kind) {
    case FatLink::kFree:
      return FatError::kChainFree;
    case FatLink::kReserved:
      return FatError::kChainReserved;
    case FatLink::kOutOfRange:
      return FatError::kChainOutOfRange;
    default:
      return FatError::kNone;
  }
}

FatTable::FatTable(const BlockSource& volume, const FatLayout& layout)
    : volume_(volume),
      fat_start_(layout.fat_offset),
      fat_bytes_(layout.fat_bytes),
      type_(layout.type),
      last_cluster_(layout.last_cluster()),
      piece_bytes_(kPieceEntries * layout.entry_bits() / 8),
      id_(next_table_id.fetch_add(1, std::memory_order_relaxed)) {}

FatLink FatTable::classify(uint32_t value) const {
  // The values from which on an entry marks a reserved (or bad) cluster, and the end of a chain.
  const uint32_t reserved = type_ == FatType::kFat12   ? 0xFF0
                            : type_ == FatType::kFat16 ? 0xFFF0
                                                       : 0x0FFFFFF0;
  const uint32_t end = reserved + 8;
  if (value == 0) return {FatLink::kFree, 0};
  if (value == 1) return {FatLink::kReserved, 0};
  // Tested ahead of the markers, so a number the volume really has counts as a link. On FAT12 with
  // last cluster 100, 101 to FEFh are out of range, FF0h to FF7h reserved, and FF8h up end the
  // chain.
  if (value <= last_cluster_) return {FatLink::kNext, value};
  if (value >= end) return {FatLink::kEnd, 0};
  if (value >= reserved) return {FatLink::kReserved, 0};
  return {FatLink::kOutOfRange, 0};
}

uint32_t FatTable::entry(const uint8_t* bytes, uint32_t index) const {
  switch (type_) {
    case FatType::kFat12: {
      // Two entries share three bytes. Index 2 starts at byte 3 and takes the low 12 bits; index 3
      // starts at byte 4 and takes the high 12.
      const uint32_t pair = little_16(bytes + index * 3 / 2);
      return index % 2 ? pair >> 4 : pair & 0xFFF;
    }
    case FatType::kFat16:
      return little_16(bytes + index * 2);
    case FatType::kFat32:
      // The top four bits of a FAT32 entry are not part of the cluster number.
      return little_32(bytes + index * 4) & 0x0FFFFFFF;
  }
  return 0;
}

FatError FatTable::load_piece(uint32_t piece, uint8_t* bytes) const {
  const uint64_t offset = uint64_t{piece} * piece_bytes_;
  const uint64_t length = std::min<uint64_t>(piece_bytes_, fat_bytes_ - offset);
  // The FAT may end inside its last piece. Zeroing the rest keeps bytes of the slot's former piece
  // from being read as links.
  std::memset(bytes + length, 0, piece_bytes_ - length);
  return fat_error_of(volume_.read(fat_start_ + offset, bytes, length));
}

FatError FatTable::link_alone(uint32_t cluster, FatLink& link) const {
  if (!is_data_cluster(cluster)) return FatError::kChainOutOfRange;
  // An even cluster's entry and the next one's begin on a whole byte, also in FAT12.
  const uint32_t pair = cluster & ~1u;
  // For cluster 5 on FAT12 the pair begins at 4, so the offset is 4 * 6144 / 4096 = 6, and the
  // entry is then read as index 1. The eight bytes hold two entries even of FAT32.
  const uint64_t offset = uint64_t{pair} * piece_bytes_ / kPieceEntries;
  uint8_t bytes[8] = {};
  if (offset < fat_bytes_) {
    const FatError error = fat_error_of(volume_.read(
        fat_start_ + offset, bytes, std::min<uint64_t>(sizeof bytes, fat_bytes_ - offset)));
    if (error != FatError::kNone) return error;
  }
  link = classify(entry(bytes, cluster - pair));
  return FatError::kNone;
}

FatError FatTable::link(uint32_t cluster, FatLink& link) const {
  if (!is_data_cluster(cluster)) return FatError::kChainOutOfRange;
  // A thread that cannot have room for pieces reads each entry alone.
  if (!kept_pieces) kept_pieces.reset(new (std::nothrow) PieceKeeping);
  if (!kept_pieces) return link_alone(cluster, link);
  PieceKeeping& keeping = *kept_pieces;
  const uint32_t piece = cluster / kPieceEntries;
  PieceKeeping::Slot* slot = nullptr;
  for (PieceKeeping::Slot& s : keeping.slots) {
    if (s.table == id_ && s.piece == piece) slot = &s;
  }
  if (!slot) {
    // The least recently used slot gives way. Slots never filled have used at 0, below any clock
    // value given out, and so go first.
    slot = std::min_element(std::begin(keeping.slots), std::end(keeping.slots),
                            [](const auto& a, const auto& b) { return a.used < b.used; });
    // A failed read may leave the bytes partly overwritten, so the slot is emptied first;
    // otherwise a later lookup could match the old piece and take wrong links from it.
    slot->table = 0;
    if (const FatError error = load_piece(piece, slot->bytes); error != FatError::kNone) {
      return error;
    }
    slot->table = id_;
    slot->piece = piece;
  }
  slot->used = ++keeping.clock;
  link = classify(entry(slot->bytes, cluster % kPieceEntries));
  return FatError::kNone;
}

FatError FatTable::count_free(uint32_t& free) const {
  free = 0;
  // A buffer of its own, so that a pass over the whole FAT does not push out the pieces link
  // keeps.
  std::vector<uint8_t> bytes(kMostPieceBytes);
  for (uint32_t piece = 0; piece <= last_cluster_ / kPieceEntries; ++piece) {
    if (const FatError error = load_piece(piece, bytes.data()); error != FatError::kNone) {
      return error;
    }
    // Entries 0 and 1 belong to no cluster. With last cluster 5000, piece 0 covers 2 to 4095 and
    // piece 1 covers 4096 to 5000.
    const uint32_t first = std::max(2u, piece * kPieceEntries);
    const uint32_t last = std::min(last_cluster_, piece * kPieceEntries + kPieceEntries - 1);
    for (uint32_t cluster = first; cluster <= last; ++cluster) {
      if (entry(bytes.data(), cluster % kPieceEntries) == 0) ++free;
    }
  }
  return FatError::kNone;
}

}  // namespace pwk
