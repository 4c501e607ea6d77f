// A chain of libvhdi files: a VHDX image, and for a differencing one its parents, VHDX images
// too. libvhdi opens nothing by itself: it gives the parent's name from the image's metadata
// and refuses to read a differencing disk whose parent is not set. (libvhdi reads VHD images
// too, but takes a bit of a VHD block's sector bitmap as set wherever a set bit comes before
// it in its byte, so that a differencing VHD reads sectors its parent holds from its own block,
// and spends some 18 ms on each 2 MiB block; the VHD reader is pwk's own, vhd_chain.cpp.)
#define HAVE_LIBBFIO 1
#include <libvhdi.h>

#include <algorithm>

#include "platform/dos/disk/container/bfio_file.h"
#include "platform/dos/disk/container/library_chain.h"
#include "platform/dos/disk/disk_content.h"

namespace pwk {
namespace {

using VhdxError = LibraryError<libvhdi_error_t, libvhdi_error_backtrace_sprint, libvhdi_error_free>;

struct VhdxLink {
  libvhdi_file_t* file = nullptr;
  libbfio_handle_t* io = nullptr;
};

class VhdxChain : public LibraryChain {
 public:
  ~VhdxChain() override {
    for (VhdxLink& link : links_) {
      if (link.file != nullptr) {
        libvhdi_file_close(link.file, nullptr);
        libvhdi_file_free(&link.file, nullptr);
      }
      free_bfio_handle(link.io);
    }
  }
  uint64_t size() const override { return size_; }
  BlockRead read(uint64_t offset, uint8_t* destination, std::size_t count) override {
    if (offset > size_ || count > size_ - offset) return BlockRead::kTruncated;
    const ssize_t n = libvhdi_file_read_buffer_at_offset(links_.front().file, destination, count,
                                                         static_cast<off64_t>(offset), nullptr);
    return n == static_cast<ssize_t>(count) ? BlockRead::kDone : BlockRead::kFailed;
  }

  bool add(const FileBlocks& file, std::string& reason) {
    VhdxLink& link = links_.emplace_back();
    VhdxError error;
    link.io = new_bfio_handle(file);
    if (link.io == nullptr || libvhdi_file_initialize(&link.file, error.out()) != 1) {
      reason = "it cannot be read (out of memory)";
      return false;
    }
    if (libvhdi_file_open_file_io_handle(link.file, link.io, LIBVHDI_OPEN_READ, error.out()) != 1) {
      reason = "libvhdi cannot read it: " + error.message("its footer is damaged");
      return false;
    }
    if (links_.size() == 1 && libvhdi_file_get_media_size(link.file, &size_, error.out()) != 1) {
      reason = "libvhdi cannot read it: " + error.message("it gives no size");
      return false;
    }
    return true;
  }

  // The name of the last link's parent: false when it is no differencing disk, or with the
  // reason when the name cannot be read.
  bool parent_name(std::string& name, std::string& reason) {
    uint32_t type = 0;
    VhdxError error;
    if (libvhdi_file_get_disk_type(links_.back().file, &type, error.out()) != 1) {
      reason = "libvhdi cannot read it: " + error.message("it gives no disk type");
      return false;
    }
    if (type != LIBVHDI_DISK_TYPE_DIFFERENTIAL) return false;
    std::size_t bytes = 0;
    if (libvhdi_file_get_utf8_parent_filename_size(links_.back().file, &bytes, error.out()) != 1 ||
        bytes <= 1) {
      reason = "it names no parent disk";
      return false;
    }
    name.assign(bytes, '\0');
    if (libvhdi_file_get_utf8_parent_filename(
            links_.back().file, reinterpret_cast<uint8_t*>(name.data()), bytes, error.out()) != 1) {
      reason = "the name of its parent cannot be read: " + error.message("it is damaged");
      return false;
    }
    name.resize(bytes - 1);
    // Names written on Windows separate folders with "\".
    std::replace(name.begin(), name.end(), '\\', '/');
    return true;
  }

  bool link_parent(std::string& reason) {
    VhdxError error;
    if (libvhdi_file_set_parent_file(links_[links_.size() - 2].file, links_.back().file,
                                     error.out()) != 1) {
      reason = "libvhdi cannot take its parent: " + error.message("it is not its parent");
      return false;
    }
    return true;
  }

 private:
  std::vector<VhdxLink> links_;
  size64_t size_ = 0;
};

}  // namespace

std::unique_ptr<LibraryChain> open_vhdx_chain(ContainerFiles& files, std::string& reason) {
  auto chain = std::make_unique<VhdxChain>();
  if (!chain->add(files.image(), reason)) return nullptr;
  for (std::string name; chain->parent_name(name, reason);) {
    const FileBlocks* parent = files.take(name, "its parent disk", true, reason);
    if (parent == nullptr) return nullptr;
    if (const DiskContent content = identify_disk_content(*parent); content != DiskContent::kVhdx) {
      reason = "its parent disk " + quoted(name) + " is " + describe(content) + ", not a VHDX";
      return nullptr;
    }
    std::string why;
    if (!chain->add(*parent, why)) {
      reason = "its parent disk " + quoted(name) + " cannot be read: " + why;
      return nullptr;
    }
    if (!chain->link_parent(reason)) return nullptr;
  }
  if (!reason.empty()) return nullptr;
  return chain;
}

}  // namespace pwk
