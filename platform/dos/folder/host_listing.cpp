// Directory listings of the host search.
#include "platform/dos/folder/host_listing.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>

#include "platform/dos/dos_path.h"
#include "platform/dos/folder/host_errors.h"

namespace pwk {
namespace {

// The bytes of one read of a folder's entries up to which its listing takes room only for the
// names the read holds.
constexpr std::size_t kSmallListing = 1024;

bool is_dots(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

}  // namespace

void Listing::add(std::string_view name, uint8_t type) {
  uint64_t order_key = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    order_key = order_key << 8 | (i < name.size() ? static_cast<uint8_t>(name[i]) : 0);
  }
  items.push_back(
      {order_key, static_cast<uint32_t>(names.size()), static_cast<uint8_t>(name.size()), type});
  names.append(name);
  names += '\0';
}

void Listing::sort_from(std::size_t first) {
  std::sort(items.begin() + static_cast<std::ptrdiff_t>(first), items.end(),
            [this](const ListedName& a, const ListedName& b) {
              if (a.order_key != b.order_key) return a.order_key < b.order_key;
              return name_of(a) < name_of(b);
            });
}

void Listing::append(const Listing& other) {
  const auto shift = static_cast<uint32_t>(names.size());
  names.append(other.names);
  items.reserve(items.size() + other.items.size());
  for (ListedName item : other.items) {
    item.offset += shift;
    items.push_back(item);
  }
}

uint16_t read_listing(int fd, char* buffer, std::size_t size, std::string_view pattern,
                      Listing& listing, const ListingCheck& keep_listing) {
  const bool every_name = pattern == "*.*";
  for (bool first = true;; first = false) {
    const ssize_t length = getdents64(fd, buffer, size);
    if (length < 0 && errno == EINTR) continue;
    if (length < 0) return dos_error(errno);
    if (length == 0) return 0;
    // Room at once for what the first read delivers, which is all of most directories: each
    // record holds its name with a zero byte after it, and takes at least 24 bytes. A small
    // folder takes room for the names of its records but the dots, no more: a chain of folders
    // deep down keeps the listing of every folder on the way, most of them holding a name or
    // two.
    if (first && static_cast<std::size_t>(length) > kSmallListing) {
      listing.items.reserve(listing.items.size() + static_cast<std::size_t>(length) / 24);
      listing.names.reserve(listing.names.size() + static_cast<std::size_t>(length));
    } else if (first) {
      std::size_t names = 0, name_bytes = 0;
      for (ssize_t at = 0; at < length;) {
        const auto* record = reinterpret_cast<const dirent64*>(buffer + at);
        at += record->d_reclen;
        if (is_dots(record->d_name)) continue;
        ++names;
        name_bytes += record->d_reclen - offsetof(dirent64, d_name);
      }
      listing.items.reserve(listing.items.size() + names);
      listing.names.reserve(listing.names.size() + name_bytes);
    }
    for (ssize_t at = 0; at < length;) {
      const auto* record = reinterpret_cast<const dirent64*>(buffer + at);
      at += record->d_reclen;
      // The name's length and whether it holds a backslash, in one pass.
      const char* const text = record->d_name;
      std::size_t name_size = 0;
      bool backslash = false;
      for (; text[name_size] != '\0'; ++name_size) backslash |= text[name_size] == '\\';
      const std::string_view name(text, name_size);
      if (backslash || name == "." || name == "..") continue;
      if (every_name || fits_pattern(name, pattern)) listing.add(name, record->d_type);
    }
    if (keep_listing && !keep_listing()) return kErrorNoMoreFiles;
  }
}

}  // namespace pwk
