// Reading a file of an ISO 9660 volume, section by section.
#include "platform/dos/disk/iso9660/iso_file.h"

#include <algorithm>

namespace pwk {

// Reads a file as one run of bytes across its sections, keeping its place in section_ and within_
// between calls; the first read checks every extent before it copies anything.
IsoFile::IsoFile(const IsoImage& image, const IsoEntry& entry)
    : reader_(image.reader()), entry_(entry) {}

uint32_t IsoFile::read(uint8_t* destination, uint32_t count, IsoError& error) {
  error = IsoError::kNone;
  if (!checked_) {
    for (const IsoSection& section : entry_.sections) {
      if ((error = reader_.check(section)) != IsoError::kNone) return 0;
    }
    checked_ = true;
  }
  uint32_t done = 0;
  while (done < count && section_ < entry_.sections.size()) {
    const IsoSection& section = entry_.sections[section_];
    const uint32_t part =
        static_cast<uint32_t>(std::min<uint64_t>(count - done, section.bytes - within_));
    // An empty section gives a part of 0 and is stepped over unread. With sections of 2048 and 100
    // bytes, a count of 3000 returns 2148, and the next call 0.
    if (part > 0 && (error = reader_.read_section(section, within_, destination + done, part)) !=
                        IsoError::kNone) {
      return 0;
    }
    done += part;
    within_ += part;
    if (within_ == section.bytes) {
      ++section_;
      within_ = 0;
    }
  }
  return done;
}

}  // namespace pwk
