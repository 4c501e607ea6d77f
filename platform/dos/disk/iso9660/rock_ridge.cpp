// Reading System Use entries across continuation areas, and the Rock Ridge names among them.
#include "platform/dos/disk/iso9660/rock_ridge.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dos/disk/iso9660/iso_layout.h"

namespace pwk {
namespace {

using namespace iso9660;

// Also the size of `passed` in each_entry, so the test against it there keeps that array from
// being overrun: a 33rd continuation is refused.
constexpr int kMostContinuations = 32;
// Tested before the buffer is resized, since the length comes from the disk as 32 bits and could
// otherwise ask for almost 4 GB.
constexpr uint32_t kMostContinuationBytes = 64 * 1024;
constexpr std::size_t kMostNameBytes = 255;

// The array of three is two letters and the closing null, which is not compared. Two bytes must be
// readable at `entry`.
bool is_signature(const uint8_t* entry, const char (&signature)[3]) {
  return entry[0] == signature[0] && entry[1] == signature[1];
}

// Calls `visit(entry, length)` for each System Use entry of `area` and the continuation areas
// it leads to, until `visit` returns false, an ST entry ends them, or the last area ends. Fewer
// than four bytes left at an area's end are padding.
template <typename Visit>
IsoError each_entry(const IsoReader& reader, const uint8_t* area, std::size_t bytes,
                    Visit&& visit) {
  // Holds one continuation area at a time and is overwritten by the next, so `visit` must copy
  // what it wants to keep.
  std::vector<uint8_t> continuation;
  std::pair<uint32_t, uint32_t> passed[kMostContinuations];
  int continuations = 0;
  for (;;) {
    bool continues = false;
    uint32_t block = 0, offset = 0, length = 0;
    // `at` never passes `bytes`, so the unsigned subtraction cannot wrap. With 10 bytes and an
    // entry of 7, 3 are left and the loop ends.
    for (std::size_t at = 0; bytes - at >= susp::kHeaderBytes;) {
      const uint8_t* entry = area + at;
      const std::size_t entry_length = entry[susp::kLength];
      // A length of 0 would leave `at` where it is and loop for ever; one past the area's end
      // would read beyond it.
      if (entry_length < susp::kHeaderBytes || entry_length > bytes - at) {
        return IsoError::kSystemUseLength;
      }
      if (is_signature(entry, "ST")) return IsoError::kNone;
      // The jump waits until the rest of this area is visited. A second CE in the same area
      // replaces the first.
      if (is_signature(entry, "CE") && entry_length >= susp::kCeBytes) {
        continues = true;
        block = little_32(entry + susp::kCeBlock);
        offset = little_32(entry + susp::kCeOffset);
        length = little_32(entry + susp::kCeLength);
      } else if (!visit(entry, entry_length)) {
        return IsoError::kNone;
      }
      at += entry_length;
    }
    if (!continues) return IsoError::kNone;
    // Block and offset alone identify an area; its length is not compared.
    if (std::find(passed, passed + continuations, std::pair(block, offset)) !=
        passed + continuations) {
      return IsoError::kContinuationLoop;
    }
    if (continuations == kMostContinuations || length > kMostContinuationBytes) {
      return IsoError::kContinuationTooLong;
    }
    passed[continuations++] = {block, offset};
    continuation.resize(length);
    // Widened before multiplying: with blocks of 2048 bytes, block 3,000,000 starts at byte
    // 6,144,000,000, more than 32 bits hold.
    if (const IsoError error = reader.read(uint64_t{block} * reader.block_bytes() + offset,
                                           continuation.data(), length);
        error != IsoError::kNone) {
      return error;
    }
    area = continuation.data();
    bytes = length;
  }
}

}  // namespace

IsoError find_rock_ridge(const IsoReader& reader, const uint8_t* area, std::size_t bytes,
                         RockRidge& rock_ridge) {
  rock_ridge = RockRidge{};
  if (bytes < susp::kSpBytes || !is_signature(area, "SP") || area[susp::kLength] < susp::kSpBytes ||
      area[susp::kSpCheck] != 0xBE || area[susp::kSpCheck + 1] != 0xEF) {
    return IsoError::kNone;
  }
  bool named = false;
  // The walk stops at the first entry that matches, so damage behind it goes unnoticed, while
  // damage before it returns an error with `present` still false.
  const IsoError error = each_entry(reader, area, bytes, [&](const uint8_t* entry, std::size_t) {
    named = is_signature(entry, "ER") || is_signature(entry, "RR") || is_signature(entry, "PX") ||
            is_signature(entry, "NM");
    return !named;
  });
  if (named) rock_ridge = RockRidge{true, area[susp::kSpSkip]};
  return error;
}

IsoError rock_ridge_name(const IsoReader& reader, const RockRidge& rock_ridge, const uint8_t* area,
                         std::size_t bytes, std::string& name) {
  name.clear();
  // Also keeps `bytes - skip` below from wrapping to a huge length.
  if (rock_ridge.skip >= bytes) return IsoError::kNone;
  bool whole = false;
  IsoError too_long = IsoError::kNone;
  const IsoError error = each_entry(
      reader, area + rock_ridge.skip, bytes - rock_ridge.skip,
      [&](const uint8_t* entry, std::size_t length) {
        if (!is_signature(entry, "NM") || length <= susp::kNmFlags) return true;
        const uint8_t flags = entry[susp::kNmFlags];
        if (flags & (susp::kNmCurrent | susp::kNmParent)) {
          name.clear();
          return false;
        }
        if (length > static_cast<std::size_t>(susp::kNmName)) {
          name.append(reinterpret_cast<const char*>(entry + susp::kNmName), length - susp::kNmName);
        }
        // Stopping the walk makes each_entry return kNone, so this error travels in a variable of
        // its own.
        if (name.size() > kMostNameBytes) {
          too_long = IsoError::kLongNameTooLong;
          return false;
        }
        // A name may be split: "LONG" with the continue flag, then "NAME" without it, gives
        // "LONGNAME" and ends the walk.
        whole = !(flags & susp::kNmContinue);
        return !whole;
      });
  // Entries that run out while a further part is still promised leave `whole` false, and the
  // partial name is dropped without an error.
  if (error != IsoError::kNone || too_long != IsoError::kNone || !whole) name.clear();
  return error != IsoError::kNone ? error : too_long;
}

}  // namespace pwk
