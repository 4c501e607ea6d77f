// The fast form of the window scan: the windows whose two rarest keyword bytes match are found
// many at a time, and only those get the window scan's own full test. Its answer is the
// window scan's for every buffer.
#pragma once

#include <cstdint>

#include "app/bounded_string.h"

namespace pwk {

// True when some window starting at 0 to last_window_start holds the keyword; false when
// last_window_start is below 0. Uses the keyword tables of run_state, as window_scan does.
bool candidate_scan(const BoundedString<16>& keyword, const uint8_t* buffer,
                    int32_t last_window_start);

}  // namespace pwk
