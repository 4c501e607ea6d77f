// A directory's listing as the host search keeps it: every name in one text, each with the key
// it sorts by and its type, read with getdents64 and sorted in byte order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos.h"

namespace pwk {

// One name of a listing. A folder of a million files holds a million of these.
struct ListedName {
  uint64_t order_key;  // the name's first 8 bytes, big-endian: most names sort by it alone
  uint32_t offset;
  uint8_t length;  // the host's names have at most 255 bytes
  uint8_t type;    // DT_ of the listing, filled from the status when the listing has none
};
static_assert(sizeof(ListedName) == 16);

struct Listing {
  std::vector<ListedName> items;
  std::string names;  // every name, each closed by a zero byte

  void add(std::string_view name, uint8_t type);
  // Sorts the names from the `first` on in byte order.
  void sort_from(std::size_t first);
  // Appends the names of `other` after these, in their order.
  void append(const Listing& other);
  std::string_view name_of(const ListedName& item) const {
    return std::string_view(names).substr(item.offset, item.length);
  }
  const char* c_name(const ListedName& item) const { return names.c_str() + item.offset; }
};

// Appends the names of the directory open at `fd` that fit `pattern` to `listing`, unsorted,
// reading its entries into `buffer` of `size` bytes and asking `keep_listing` between two reads:
// 0, the DOS error of a failed read, or "no more files" when `keep_listing` stopped it. "." and
// "..", and names holding a backslash, which cannot be written in a DOS path, are left out.
uint16_t read_listing(int fd, char* buffer, std::size_t size, std::string_view pattern,
                      Listing& listing, const ListingCheck& keep_listing);

}  // namespace pwk
