// A chain of libqcow files: a qcow or qcow2 image and its backing files, each a qcow image too.
// libqcow opens nothing by itself: it reads the backing file's name from the header and reads
// through a parent only where one is set, refusing to read a disk whose backing file is missing.
#define HAVE_LIBBFIO 1
#include <libqcow.h>

#include "platform/dos/disk/container/bfio_file.h"
#include "platform/dos/disk/container/library_chain.h"
#include "platform/dos/disk/disk_content.h"

namespace pwk {
namespace {

using QcowError = LibraryError<libqcow_error_t, libqcow_error_backtrace_sprint, libqcow_error_free>;

// One open file of the chain and the handle it reads through.
struct QcowLink {
  libqcow_file_t* file = nullptr;
  libbfio_handle_t* io = nullptr;
};

class QcowChain : public LibraryChain {
 public:
  ~QcowChain() override {
    for (QcowLink& link : links_) {
      if (link.file != nullptr) {
        libqcow_file_close(link.file, nullptr);
        libqcow_file_free(&link.file, nullptr);
      }
      free_bfio_handle(link.io);
    }
  }
  uint64_t size() const override { return size_; }
  BlockRead read(uint64_t offset, uint8_t* destination, std::size_t count) override {
    if (offset > size_ || count > size_ - offset) return BlockRead::kTruncated;
    const ssize_t n = libqcow_file_read_buffer_at_offset(links_.front().file, destination, count,
                                                         static_cast<off64_t>(offset), nullptr);
    return n == static_cast<ssize_t>(count) ? BlockRead::kDone : BlockRead::kFailed;
  }

  // Opens `file` as the next link, behind the ones open; false with the reason.
  bool add(const FileBlocks& file, std::string& reason) {
    QcowLink& link = links_.emplace_back();
    QcowError error;
    link.io = new_bfio_handle(file);
    if (link.io == nullptr || libqcow_file_initialize(&link.file, error.out()) != 1) {
      reason = "it cannot be read (out of memory)";
      return false;
    }
    if (libqcow_file_open_file_io_handle(link.file, link.io, LIBQCOW_OPEN_READ, error.out()) != 1) {
      reason = "libqcow cannot read it: " + error.message("its header is damaged");
      return false;
    }
    uint32_t method = LIBQCOW_ENCRYPTION_METHOD_NONE;
    if (libqcow_file_get_encryption_method(link.file, &method, nullptr) != 1 ||
        method != LIBQCOW_ENCRYPTION_METHOD_NONE) {
      reason = "it is encrypted";
      return false;
    }
    if (links_.size() == 1 &&
        libqcow_file_get_media_size(link.file, &size_, error.out()) != 1) {
      reason = "libqcow cannot read it: " + error.message("it gives no size");
      return false;
    }
    return true;
  }

  // The name of the backing file of the last link: false when it has none, or with the
  // reason in `reason` when it cannot be read.
  bool backing_name(std::string& name, std::string& reason) {
    QcowError error;
    std::size_t bytes = 0;
    const int has = libqcow_file_get_utf8_backing_filename_size(links_.back().file, &bytes,
                                                                error.out());
    if (has == 0 || (has == 1 && bytes <= 1)) return false;
    name.assign(has == 1 ? bytes : 0, '\0');
    if (has != 1 || libqcow_file_get_utf8_backing_filename(
                        links_.back().file, reinterpret_cast<uint8_t*>(name.data()), bytes,
                        error.out()) != 1) {
      reason = "the name of its backing file cannot be read: " +
               error.message("it is no UTF-8");
      name.clear();
      return false;
    }
    name.resize(bytes - 1);
    return true;
  }

  // Sets the last link as the parent of the one before it.
  bool link_parent(std::string& reason) {
    QcowError error;
    if (libqcow_file_set_parent_file(links_[links_.size() - 2].file, links_.back().file,
                                     error.out()) != 1) {
      reason = "libqcow cannot take its backing file: " + error.message("it is not its parent");
      return false;
    }
    return true;
  }

 private:
  std::vector<QcowLink> links_;
  size64_t size_ = 0;
};

}  // namespace

std::unique_ptr<LibraryChain> open_qcow_chain(ContainerFiles& files, std::string& reason) {
  auto chain = std::make_unique<QcowChain>();
  if (!chain->add(files.image(), reason)) return nullptr;
  for (std::string name; chain->backing_name(name, reason);) {
    const FileBlocks* parent = files.take(name, "its backing file", true, reason);
    if (parent == nullptr) return nullptr;
    const DiskContent content = identify_disk_content(*parent);
    if (content != DiskContent::kQcow && content != DiskContent::kQcow2) {
      reason = "its backing file \"" + name + "\" is " + describe(content) +
               ", and libqcow reads a qcow image only over another";
      return nullptr;
    }
    std::string why;
    if (!chain->add(*parent, why)) {
      reason = "its backing file \"" + name + "\" cannot be read: " + why;
      return nullptr;
    }
    if (!chain->link_parent(reason)) return nullptr;
  }
  if (!reason.empty()) return nullptr;
  return chain;
}

}  // namespace pwk
