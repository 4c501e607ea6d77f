// Test help for the DOS services: a directory search read to its end.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos.h"

namespace pwk {

// The names a search of `path` with attribute mask `mask` delivers, in their order.
std::vector<std::string> listing(DosServices& dos, std::string_view path, uint8_t mask);

}  // namespace pwk
