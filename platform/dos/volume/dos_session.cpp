// The searches begun and the handles of the files open through the DOS file services.
#include "platform/dos/volume/dos_session.h"

#include <algorithm>

#include "platform/dos/dos_path.h"

namespace pwk {
namespace {

// Handles 0 to 4 are the standard devices of DOS.
constexpr int kFirstFileHandle = 5;

}  // namespace

uint16_t DosSession::begin_search(std::unique_ptr<DirectorySearch> search, uint16_t read,
                                  FoundEntry& entry) {
  const uint16_t status = read != 0 ? read : search->next(entry);
  if (status != 0) return fail(status);
  entry.search = std::move(search);
  return 0;
}

int DosSession::add_file(std::unique_ptr<VolumeFile> file) {
  int handle = kFirstFileHandle;
  while (this->file(handle)) ++handle;
  files_.push_back({handle, std::move(file)});
  return handle;
}

VolumeFile* DosSession::file(int handle) {
  auto open = std::find_if(files_.begin(), files_.end(),
                           [handle](const OpenFile& file) { return file.handle == handle; });
  return open == files_.end() ? nullptr : open->file.get();
}

uint16_t DosSession::close_file(int handle) {
  auto open = std::find_if(files_.begin(), files_.end(),
                           [handle](const OpenFile& file) { return file.handle == handle; });
  if (open == files_.end()) return kErrorInvalidHandle;
  std::unique_ptr<VolumeFile> file = std::move(open->file);
  files_.erase(open);
  return file->close();
}

}  // namespace pwk
