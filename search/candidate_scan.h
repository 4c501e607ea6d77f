// The fast form of the window scan: the windows whose two rarest keyword bytes match are found
// many at a time, and only those get the window scan's own full test. Its answer is the
// window scan's for every buffer, on every vector path.
#pragma once

#include <cstdint>
#include <vector>

#include "base/bounded_string.h"

namespace pwk {

// How many window starts are tried at a time: one, 16 (SSE2) or 64 (AVX2).
enum class VectorPath { kNone, kSse2, kAvx2 };

// Chooses the two probes of the filter for `keyword` into run_state: its rarest position and
// the rarest of the others.
void choose_probes(const Keyword& keyword);
// The paths this machine can run, the narrowest first.
std::vector<VectorPath> vector_paths();
// True when some window starting at 0 to last_window_start holds the keyword; false when
// last_window_start is below 0. Uses the keyword tables and probes of run_state, on the widest
// path the machine has.
bool candidate_scan(const Keyword& keyword, const uint8_t* buffer, int32_t last_window_start);
// The same on the given path, which the machine must have.
bool candidate_scan_on(VectorPath path, const Keyword& keyword, const uint8_t* buffer,
                       int32_t last_window_start);

}  // namespace pwk
