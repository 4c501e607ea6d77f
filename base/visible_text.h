// Text for a terminal that a message may carry from outside (a host name, a setting's value):
// every byte that a terminal would take as a control, or that is no UTF-8, shown as an escape.
#pragma once

#include <string>
#include <string_view>

namespace pwk {

// `bytes` with every C0 control (newline and tab included), DEL, C1 control (U+0080 to U+009F)
// and every byte that is not part of a valid UTF-8 character written as \xHH, with two
// upper-case hexadecimal digits; every other byte, a backslash included, stays as it is.
std::string visible_text(std::string_view bytes);

}  // namespace pwk
