// Disk images met among the files of a host folder, which a search that asks for it walks as
// folders at their place: the image's volume or CD, and each FAT partition of its disk, is a
// folder named as the image is ("DISK.IMG"), or with the partition's number ("DISK.IMG@1"), that
// the folder's search delivers right after the image's own entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/dos/dos.h"
#include "platform/dos/volume/dos_session.h"

namespace pwk {

// An image met, open for reading, and the folders it offers.
class MetImage {
 public:
  virtual ~MetImage() = default;
  // How many folders it offers, at least one.
  virtual std::size_t folders() const = 0;
  // What follows the image's name in the name of folder `index`: nothing for the image's
  // volume, "@N" for partition N.
  virtual std::string_view folder_suffix(std::size_t index) const = 0;
  // The host's name of folder `index`: the image's path, with "@@" and the partition's first
  // byte for a partition, as mtools reaches it.
  virtual void host_path(std::size_t index, std::string& path) const = 0;
  // Starts the search of the root of folder `index` with the attribute mask `attributes`,
  // asking `keep_listing` between two reads of its entries: its first entry goes to `into`.
  // 0, or the DOS error: kErrorDamagedImage when its volume cannot be read.
  virtual uint16_t search_folder(std::size_t index, uint8_t attributes, FoundEntry& into,
                                 const ListingCheck& keep_listing) = 0;
};

// An image met that cannot be read, or a file that could not be opened to be told whether it is
// one: a folder whose listing fails with `error`, which the walk tells of.
class UnreadableImage : public MetImage {
 public:
  UnreadableImage(std::shared_ptr<DosSession> session, uint16_t error, std::string host_path)
      : session_(std::move(session)), error_(error), host_path_(std::move(host_path)) {}
  std::size_t folders() const override { return 1; }
  std::string_view folder_suffix(std::size_t) const override { return {}; }
  void host_path(std::size_t, std::string& path) const override { path = host_path_; }
  uint16_t search_folder(std::size_t, uint8_t, FoundEntry&, const ListingCheck&) override {
    return session_->fail(error_);
  }

 private:
  std::shared_ptr<DosSession> session_;
  uint16_t error_;
  std::string host_path_;
};

// What opens the images met.
class ImageOpener {
 public:
  virtual ~ImageOpener() = default;
  // The image that the regular file open at `fd` in the folder open at `folder_fd`, `size`
  // bytes long and named `host_path` for the host, holds: the descriptor is taken over, and
  // closed at once when it holds none. Null for a file that holds no image searched as
  // folders, which costs one read of its first bytes.
  virtual std::unique_ptr<MetImage> open(int folder_fd, int fd, uint64_t size,
                                         std::string host_path) = 0;
};

}  // namespace pwk
