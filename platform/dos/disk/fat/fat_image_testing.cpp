// An image read whole through the FAT reader, for the tests.
#include "platform/dos/disk/fat/fat_image_testing.h"

#include "platform/dos/disk/fat/fat_file.h"
#include "platform/dos/dos_constants.h"

namespace pwk {
namespace {

// Appends the items of `directory` and those below it; the error of its listing.
FatError read_directory(const FatImage& image, const FatDirectory& directory,
                        const std::string& path, bool with_contents,
                        std::vector<ImageItem>& items) {
  std::vector<FatEntry> entries;
  const FatError listed = image.list(directory, entries);
  // Entries listed before a failure are still walked. The listing's error is only returned at the
  // end, and the caller puts it on the directory's own item.
  for (const FatEntry& entry : entries) {
    // Following "." or ".." would lead the recursion back into directories already being walked.
    if ((entry.attribute & kVolumeLabel) || entry.name == "." || entry.name == "..") continue;
    items.push_back(ImageItem{path + entry.long_name, entry, FatError::kNone, ""});
    // An index is kept because the recursion appends to the same vector, which may move its items.
    const std::size_t at = items.size() - 1;
    if (entry.attribute & kDirectory) {
      FatDirectory child;
      items[at].error = image.enter(directory, entry, child);
      if (items[at].error == FatError::kNone) {
        // The right side of the assignment is evaluated first, so items[at] is looked up after the
        // vector has grown.
        items[at].error = read_directory(image, child, items[at].path + "/", with_contents, items);
      }
    } else if (with_contents) {
      items[at].contents = read_contents(image, entry, items[at].error);
    }
  }
  return listed;
}

}  // namespace

std::vector<ImageItem> read_whole_image(const FatImage& image, bool with_contents) {
  std::vector<ImageItem> items;
  const FatError error = read_directory(image, image.root(), "/", with_contents, items);
  // The root has no entry of its own to carry an error, so an item is made for it.
  if (error != FatError::kNone) items.insert(items.begin(), ImageItem{"/", FatEntry{}, error, ""});
  return items;
}

std::string read_contents(const FatImage& image, const FatEntry& entry, FatError& error,
                          uint32_t block) {
  FatFile file(image, entry);
  std::string contents;
  std::vector<uint8_t> buffer(block);
  for (;;) {
    const uint32_t n = file.read(buffer.data(), block, error);
    // A count of 0 ends the loop at the file's end and on failure alike; what was read before
    // stays in the result.
    if (n == 0) break;
    contents.append(reinterpret_cast<const char*>(buffer.data()), n);
  }
  return contents;
}

}  // namespace pwk
