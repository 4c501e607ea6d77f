// The window scan, the plain skip search that the tests and the benchmarks hold the program's
// scan against: a window moves from the buffer's end toward its start, and a failed one skips
// by the byte under its first position. Indices count from 0; a window is the key_len bytes from
// its start index.
#pragma once

#include <cstdint>

#include "base/bounded_string.h"
#include "search/keyword_tables.h"

namespace pwk {

// The skip tables of a keyword.
struct SkipTables {
  Keyword upper_tail;        // keyword positions 2 to key_len, as they are
  Keyword lower_tail;        // the same, A to Z lowered
  uint8_t occurs[256] = {};  // 1 for every byte that matches one of those positions
};

SkipTables build_skip_tables(const KeywordTables& tables);
// True when some window starting at 0 to last_window_start holds the keyword; no window is
// tried when last_window_start is below 0. Windows are tried from the last one toward the
// buffer's start, each failed one followed by window_skip.
bool window_scan(const KeywordTables& tables, const SkipTables& skip, const uint8_t* buffer,
                 int32_t last_window_start);
// How far the window moves toward the buffer's start when x is the byte under its first
// position: onto the leftmost keyword position 2 to key_len that x matches, else past x.
int32_t window_skip(const KeywordTables& tables, const SkipTables& skip, uint8_t x);

}  // namespace pwk
