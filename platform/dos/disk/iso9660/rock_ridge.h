// Rock Ridge: the System Use entries of a directory record, laid out as the System Use Sharing
// Protocol lays them (SP, CE continuation areas, ST), read for the name (NM) they give a file.
// Every length is checked and a chain of continuation areas is bounded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/dos/disk/iso9660/iso_error.h"
#include "platform/dos/disk/iso9660/iso_reader.h"

namespace pwk {

struct RockRidge {
  bool present = false;
  uint8_t skip = 0;  // the bytes every record's System Use area begins with, passed over
};

// What the System Use area of the root's own record says: Rock Ridge is present when the area
// begins with SP and names Rock Ridge (an ER, RR, PX or NM entry) there or in its continuation.
IsoError find_rock_ridge(const IsoReader& reader, const uint8_t* area, std::size_t bytes,
                         RockRidge& rock_ridge);

// The Rock Ridge name that a record's System Use area gives, in `name` as recorded; empty when
// it gives none (or names the directory itself or its parent).
IsoError rock_ridge_name(const IsoReader& reader, const RockRidge& rock_ridge, const uint8_t* area,
                         std::size_t bytes, std::string& name);

}  // namespace pwk
