// Block sources for the CD image tests, and an image read whole through the reader.
#include "platform/dos/disk/iso9660/iso_image_testing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "platform/dos/disk/iso9660/iso_file.h"
#include "platform/dos/dos.h"

namespace pwk {
namespace {

// Depth first: an entry's item goes in before those of its subdirectory. The result tells only how
// listing this directory went, and the caller records it; errors further down stay in their own
// items. Whatever entries a failed listing left are still walked.
IsoError read_directory_items(const IsoImage& image, const IsoDirectory& directory,
                              const std::string& path, const std::string& dos_path,
                              bool with_contents, uint32_t block, std::vector<IsoItem>& items) {
  std::vector<IsoEntry> entries;
  const IsoError listed = image.list(directory, entries);
  for (const IsoEntry& entry : entries) {
    if (entry.name == "." || entry.name == "..") continue;
    items.push_back(
        IsoItem{path + entry.long_name, dos_path + entry.name, entry, IsoError::kNone, ""});
    // An index, since the recursion appends to the same vector and may move its items, which would
    // leave a reference dangling.
    const std::size_t at = items.size() - 1;
    if (entry.attribute & kDirectory) {
      IsoDirectory child;
      items[at].error = image.enter(directory, entry, child);
      if (items[at].error == IsoError::kNone) {
        // The right side of an assignment is evaluated first, so items[at] is looked up only after
        // the recursion has grown the vector.
        items[at].error =
            read_directory_items(image, child, items[at].path + "/", items[at].dos_path + "\\",
                                 with_contents, block, items);
      }
    } else if (with_contents) {
      items[at].contents = read_iso_file(image, items[at].entry, items[at].error, block);
    }
  }
  return listed;
}

}  // namespace

FileBlockSource::FileBlockSource(const std::string& path)
    : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
  struct stat status;
  if (fd_ < 0 || fstat(fd_, &status) != 0) {
    throw std::runtime_error(path + ": " + std::strerror(errno));
  }
  size_ = static_cast<uint64_t>(status.st_size);
}

FileBlockSource::~FileBlockSource() {
  close(fd_);
}

// Uses pread, which leaves the descriptor's file position alone, so threads can share it. Short
// reads are continued and interrupted ones retried; when the file ends early, the bytes read so
// far stay in the destination.
BlockRead FileBlockSource::read(uint64_t offset, uint8_t* destination, std::size_t count) const {
  for (std::size_t done = 0; done < count;) {
    const ssize_t n =
        pread(fd_, destination + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return BlockRead::kFailed;
    if (n == 0) return BlockRead::kTruncated;
    done += static_cast<std::size_t>(n);
  }
  return BlockRead::kDone;
}

BlockRead BytesBlockSource::read(uint64_t offset, uint8_t* destination, std::size_t count) const {
  // Subtracting avoids a sum that could wrap round. With 10 bytes, offset 8 and count 3, 3 > 2
  // gives kTruncated and nothing is copied.
  if (offset > bytes_.size() || count > bytes_.size() - offset) return BlockRead::kTruncated;
  std::memcpy(destination, bytes_.data() + offset, count);
  return BlockRead::kDone;
}

// GoogleTest finds this by argument lookup and prints the description when a comparison fails.
void PrintTo(IsoError error, std::ostream* out) {
  *out << describe(error);
}

// A file that cannot be opened throws from FileBlockSource instead of filling the reason.
std::unique_ptr<IsoImage> open_iso_file(const std::string& path, std::string& reason) {
  return open_iso_image(std::make_shared<FileBlockSource>(path), reason);
}

std::vector<IsoItem> read_whole_iso(const IsoImage& image, bool with_contents, uint32_t block) {
  std::vector<IsoItem> items;
  const IsoError listed =
      read_directory_items(image, image.root(), "/", "\\", with_contents, block, items);
  // The root has no item of its own, so its failure goes in front as "/", where a caller can test
  // for it.
  if (listed != IsoError::kNone) items.insert(items.begin(), IsoItem{"/", "\\", {}, listed, ""});
  return items;
}

// Stops at the first read that returns 0 without looking at the error, so the caller must check
// it; bytes gathered before are returned either way.
std::string read_iso_file(const IsoImage& image, const IsoEntry& entry, IsoError& error,
                          uint32_t block) {
  IsoFile file(image, entry);
  std::string contents;
  std::vector<uint8_t> buffer(block);
  for (uint32_t n; (n = file.read(buffer.data(), block, error)) > 0;) {
    contents.append(reinterpret_cast<const char*>(buffer.data()), n);
  }
  return contents;
}

}  // namespace pwk
