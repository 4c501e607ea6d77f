// The scan of one buffer for the keyword: the windows whose two rarest keyword bytes match are
// found many at a time, and only those get the full test. Its answer is that of the window scan
// (the plain skip search the tests and benchmarks keep beside it) for every buffer, on every
// vector path.
#pragma once

#include <cstdint>
#include <vector>

#include "search/keyword_tables.h"

namespace pwk {

// How many window starts are tried at a time: one, 16 (SSE2) or 64 (AVX2).
enum class VectorPath { kNone, kSse2, kAvx2 };

// The paths this machine can run, the narrowest first.
std::vector<VectorPath> vector_paths();
// True when some window starting at 0 to last_window_start holds the keyword; false when
// last_window_start is below 0. On the widest path the machine has.
bool candidate_scan(const KeywordTables& tables, const uint8_t* buffer, int32_t last_window_start);
// The same on the given path, which the machine must have.
bool candidate_scan_on(VectorPath path, const KeywordTables& tables, const uint8_t* buffer,
                       int32_t last_window_start);
// Whether the window (key_len bytes) holds the keyword: the quick test of its first and last
// bytes, then the full test of positions 2 on. Indices count from 0.
bool window_holds_keyword(const KeywordTables& tables, const uint8_t* window);

}  // namespace pwk
