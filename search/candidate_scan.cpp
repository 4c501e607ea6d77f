// The candidate filter over 16 or 64 window starts at a time, then the exact window test.
#include "search/candidate_scan.h"

#if defined(__x86_64__) || defined(__i386__)
#define PWK_X86 1
#include <immintrin.h>
#else
#define PWK_X86 0
#endif

#include "base/letters.h"

namespace pwk {
namespace {

#if PWK_X86
// The filter over the windows from `start` on, as many at a time as the vector holds, while a
// whole vector of them is at or before the last window. True as soon as a candidate holds the
// keyword; otherwise `start` is left at the first window not yet tried.
bool filter_sse2(const KeywordTables& tables, const uint8_t* buffer, int32_t last,
                 const KeyProbe& one, const KeyProbe& two, int32_t& start) {
  const __m128i fold_one = _mm_set1_epi8(one.fold), want_one = _mm_set1_epi8(one.want);
  const __m128i fold_two = _mm_set1_epi8(two.fold), want_two = _mm_set1_epi8(two.want);
  for (; start + 15 <= last; start += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buffer + start + one.at));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buffer + start + two.at));
    auto mask = static_cast<uint32_t>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(a, fold_one), want_one),
                                        _mm_cmpeq_epi8(_mm_or_si128(b, fold_two), want_two))));
    for (; mask != 0; mask &= mask - 1) {
      if (window_holds_keyword(tables, buffer + start + __builtin_ctz(mask))) return true;
    }
  }
  return false;
}

// A probe as two vectors: every lane holds the probe's fold, or its wanted byte.
struct WideProbe {
  __m256i fold, want;
};

// The lanes of the 32 bytes at `at` that fit the probe, as 0xFF.
__attribute__((target("avx2"))) inline __m256i fits_avx2(const uint8_t* at,
                                                         const WideProbe& probe) {
  const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  return _mm256_cmpeq_epi8(_mm256_or_si256(bytes, probe.fold), probe.want);
}

// Two vectors of window starts per round: one test of both masks for the common case of no
// candidate at all.
__attribute__((target("avx2"))) bool filter_avx2(const KeywordTables& tables, const uint8_t* buffer,
                                                 int32_t last, const KeyProbe& one,
                                                 const KeyProbe& two, int32_t& start) {
  const WideProbe wide_one{_mm256_set1_epi8(one.fold), _mm256_set1_epi8(one.want)};
  const WideProbe wide_two{_mm256_set1_epi8(two.fold), _mm256_set1_epi8(two.want)};
  const uint8_t* const at_one = buffer + one.at;
  const uint8_t* const at_two = buffer + two.at;
  auto candidates = [&](int32_t from) __attribute__((target("avx2"))) {
    return static_cast<uint32_t>(_mm256_movemask_epi8(
        _mm256_and_si256(fits_avx2(at_one + from, wide_one), fits_avx2(at_two + from, wide_two))));
  };
  int32_t from = start;
  for (; from + 63 <= last; from += 64) {
    uint64_t mask = candidates(from) | static_cast<uint64_t>(candidates(from + 32)) << 32;
    for (; mask != 0; mask &= mask - 1) {
      if (window_holds_keyword(tables, buffer + from + __builtin_ctzll(mask))) return true;
    }
  }
  for (; from + 31 <= last; from += 32) {
    for (uint32_t mask = candidates(from); mask != 0; mask &= mask - 1) {
      if (window_holds_keyword(tables, buffer + from + __builtin_ctz(mask))) return true;
    }
  }
  start = from;
  return false;
}

#endif

// The windows from `start` on, one at a time.
bool scan_window_by_window(const KeywordTables& tables, const uint8_t* buffer, int32_t last,
                           int32_t start) {
  for (; start <= last; ++start) {
    if (window_holds_keyword(tables, buffer + start)) return true;
  }
  return false;
}

#if PWK_X86
const VectorPath widest_path =
    __builtin_cpu_supports("avx2") ? VectorPath::kAvx2 : VectorPath::kSse2;
#else
const VectorPath widest_path = VectorPath::kNone;
#endif

}  // namespace

bool window_holds_keyword(const KeywordTables& tables, const uint8_t* window) {
  // Whether byte b matches keyword position i (from 0): the letter in either case, any other
  // byte only itself.
  auto matches = [&tables](std::size_t i, uint8_t b) {
    return b == static_cast<uint8_t>(tables.keyword[i]) ||
           b == static_cast<uint8_t>(tables.key_lower[i]);
  };
  const std::size_t last = tables.key_len - 1;
  if (!matches(0, window[0]) || !matches(last, window[last])) return false;
  for (std::size_t i = 1; i <= last; ++i) {
    if (!matches(i, window[i])) return false;
  }
  return true;
}

std::vector<VectorPath> vector_paths() {
  std::vector<VectorPath> paths{VectorPath::kNone};
#if PWK_X86
  paths.push_back(VectorPath::kSse2);
  if (widest_path == VectorPath::kAvx2) paths.push_back(VectorPath::kAvx2);
#endif
  return paths;
}

bool candidate_scan(const KeywordTables& tables, const uint8_t* buffer, int32_t last_window_start) {
  return candidate_scan_on(widest_path, tables, buffer, last_window_start);
}

bool candidate_scan_on(VectorPath path, const KeywordTables& tables, const uint8_t* buffer,
                       int32_t last_window_start) {
  // The vector loads end at or before the last window's last byte.
  int32_t start = 0;
#if PWK_X86
  const KeyProbe& one = tables.probes[0];
  const KeyProbe& two = tables.probes[1];
  if (path == VectorPath::kAvx2 &&
      filter_avx2(tables, buffer, last_window_start, one, two, start)) {
    return true;
  }
  if (path != VectorPath::kNone &&
      filter_sse2(tables, buffer, last_window_start, one, two, start)) {
    return true;
  }
#else
  (void)path;
#endif
  return scan_window_by_window(tables, buffer, last_window_start, start);
}

}  // namespace pwk
