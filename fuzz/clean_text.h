// What the fuzz targets ask of every name a reader gives for the host or the screen.
#pragma once

#include <string_view>

namespace pwk::fuzz {

// Whether `text` is UTF-8 without a control character: no C0 control, DEL or C1 control.
bool is_clean_utf8(std::string_view text);

}  // namespace pwk::fuzz
