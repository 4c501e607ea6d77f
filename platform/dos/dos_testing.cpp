// A directory search read to its end, for the tests of both DOS implementations.
#include "platform/dos/dos_testing.h"

namespace pwk {

std::vector<std::string> listing(DosServices& dos, std::string_view path, uint8_t mask) {
  std::vector<std::string> names;
  FoundEntry entry;
  for (uint16_t status = dos.find_first(path, mask, entry); status == 0;
       status = find_next(entry)) {
    names.push_back(entry.name);
  }
  return names;
}

}  // namespace pwk
