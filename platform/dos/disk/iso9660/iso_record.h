// The directory records of an ISO 9660 directory, read from its bytes in their order: each
// record's extent, flags, identifier and System Use area, every length checked against the
// record and the record against its sector.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/dos/disk/iso9660/iso_error.h"
#include "platform/dos/disk/iso9660/iso_layout.h"
#include "platform/dos/disk/iso9660/iso_reader.h"

namespace pwk {

struct IsoRecord {
  IsoSection section;
  uint8_t flags = 0;
  std::string_view identifier;
  const uint8_t* system_use = nullptr;
  std::size_t system_use_bytes = 0;

  // The record of the directory itself or of its parent, identifier 00h or 01h.
  bool is_dots() const {
    return identifier.size() == 1 &&
           static_cast<uint8_t>(identifier[0]) <= iso9660::record::kParent;
  }
};

// Reads the record at `at`, whose length byte is not 0, with `room` bytes left in its sector.
IsoError read_record(const uint8_t* at, std::size_t room, IsoRecord& record);

// Calls `take(record)`, which returns an IsoError, for each record of a directory's `size`
// bytes in their order, passing over the zero bytes that pad a sector's end; stops at the
// first record that cannot be read or the first error `take` returns, and returns it.
template <typename Take>
IsoError each_record(const uint8_t* bytes, std::size_t size, Take&& take) {
  for (std::size_t at = 0; at < size;) {
    const std::size_t sector_end =
        std::min<std::size_t>(size, (at / iso9660::kSectorBytes + 1) * iso9660::kSectorBytes);
    if (bytes[at] == 0) {
      at = sector_end;
      continue;
    }
    IsoRecord record;
    if (const IsoError error = read_record(bytes + at, sector_end - at, record);
        error != IsoError::kNone) {
      return error;
    }
    if (const IsoError error = take(record); error != IsoError::kNone) return error;
    at += bytes[at];
  }
  return IsoError::kNone;
}

}  // namespace pwk
