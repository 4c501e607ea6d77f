// The keyword tables: the keyword as the scans test it, made once per search and only read after.
#pragma once

#include <cstdint>

#include "base/bounded_string.h"

namespace pwk {

// One keyword position as the candidate filter tests it: a byte b there matches when
// (b | fold) == want. Letters fold bit 5 away, so either case of the letter matches and nothing
// else does.
struct KeyProbe {
  int32_t at = 0;
  char fold = 0;
  char want = 0;
};

struct KeywordTables {
  Keyword keyword;               // the search word, 2 to 15 characters, A to Z in upper case
  Keyword key_lower;             // the same with A to Z lowered
  uint16_t key_len = 0;          // in bytes
  uint16_t key_len_minus_1 = 0;  // the bytes carried from one block to the next
  // The candidate filter's probes: the keyword's rarest position, then the rarest of the others.
  KeyProbe probes[2];
};

// The tables of `keyword` (2 to 15 characters, which are up to 60 bytes, letters already upper
// case).
KeywordTables build_keyword_tables(const Keyword& keyword);

}  // namespace pwk
