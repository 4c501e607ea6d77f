// What the container disk stands on: a chain over the files of one container, its parents
// behind it (one open handle of a container library, libvhdi or libvmdk, or a reader of pwk's
// own), and the files it is made of, opened once and shared by every chain of the disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/disk/block_source.h"
#include "platform/dos/disk/container/image_folder.h"
#include "platform/dos/disk/file_blocks.h"

namespace pwk {

// The files of a container in the order its chain meets them: the image first, then each file
// it names (extents, parents and theirs). The first chain opened finds them by name; every
// chain opened after it takes the same files in the same order, without a name looked up again.
class ContainerFiles {
 public:
  // `image` is the container's own file; `folder` the folder that holds it.
  ContainerFiles(std::unique_ptr<FileBlocks> image, const ImageFolder& folder);

  const FileBlocks& image() const { return *files_.front(); }
  // Starts a chain anew: the files are taken from the first again.
  void rewind() { next_ = 1; }
  // The next file the chain needs, which the image names as `name` (`what` says what it is):
  // the one taken there before, or else the file `name` leads to in the folder. A parent
  // (`is_parent`) may not be a file the chain holds already, and a chain holds at most
  // kMostParents. Null with the reason when it cannot be taken.
  const FileBlocks* take(std::string_view name, const char* what, bool is_parent,
                         std::string& reason);

  static constexpr int kMostParents = 15;

 private:
  const ImageFolder& folder_;
  std::vector<std::unique_ptr<FileBlocks>> files_;
  std::size_t next_ = 1;
  int parents_ = 0;
};

class LibraryChain {
 public:
  virtual ~LibraryChain() = default;
  // Whether threads may read through this one chain at once, without waiting for each other:
  // pwk's own readers, whose reads are pread calls. A library's handle reads one read at a
  // time, behind a lock of its own.
  virtual bool shared() const { return false; }
  // The size of the disk inside.
  virtual uint64_t size() const = 0;
  // Reads `count` bytes of the disk at `offset`, whole or not at all.
  virtual BlockRead read(uint64_t offset, uint8_t* destination, std::size_t count) = 0;
};

// A chain of pwk's own readers, one disk of it over the next: a read is pread calls on the files,
// so every thread reads the one chain at once.
class OwnChain : public LibraryChain {
 public:
  bool shared() const override { return true; }
  BlockRead read(uint64_t offset, uint8_t* destination, std::size_t count) override {
    if (offset > size() || count > size() - offset) return BlockRead::kTruncated;
    return read_disk(0, offset, destination, count);
  }

 protected:
  // Reads `count` bytes at `offset` of the disk `level` below the first (0).
  virtual BlockRead read_disk(std::size_t level, uint64_t offset, uint8_t* destination,
                              std::size_t count) = 0;
};

// The library's own words on what failed, from the backtrace `text` of one of its errors: the
// first message, the innermost, without the function that gave it.
std::string library_message(const char* text);

// An error of one of the libraries, freed with it: `Print` is its backtrace printer, `Free` its
// free function.
template <typename Error, int (*Print)(Error*, char*, std::size_t), void (*Free)(Error**)>
class LibraryError {
 public:
  LibraryError() = default;
  ~LibraryError() { clear(); }
  LibraryError(const LibraryError&) = delete;
  LibraryError& operator=(const LibraryError&) = delete;

  Error** out() { return &error_; }
  void clear() {
    if (error_ != nullptr) Free(&error_);
  }
  // What the library said, as library_message gives it; `otherwise` where it said nothing.
  std::string message(const char* otherwise) const {
    char text[1024] = "";
    if (error_ == nullptr || Print(error_, text, sizeof text) < 0 || text[0] == 0) return otherwise;
    return library_message(text);
  }

 private:
  Error* error_ = nullptr;
};

// Each opens a chain over `files`, or gives null with the reason: a VHD and a qcow or qcow2
// image read by pwk itself, a VHDX by libvhdi, a VMDK by libvmdk.
std::unique_ptr<LibraryChain> open_vhd_chain(ContainerFiles& files, std::string& reason);
std::unique_ptr<LibraryChain> open_vhdx_chain(ContainerFiles& files, std::string& reason);
std::unique_ptr<LibraryChain> open_vmdk_chain(ContainerFiles& files, std::string& reason);
std::unique_ptr<LibraryChain> open_qcow_chain(ContainerFiles& files, std::string& reason);

}  // namespace pwk
