// The fast scan against the window scan on seeded random data: the same answer for every buffer,
// on every vector path the machine has, each forced in turn.
#include "search/candidate_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "search/keyword_scan_testing.h"
#include "search/scan_buffer.h"
#include "search/window_scan_testing.h"

namespace pwk {
namespace {

// Data made of the keyword's bytes in both cases, the bytes 32 away from them that must not
// fold, and a few others, with the keyword planted in a random case at a random place in half
// the buffers, so that matches, near misses and candidates that fail late are all common. Each
// buffer is exactly as long as its windows need, so a read past the last window shows under the
// address sanitizer.
TEST(CandidateScan, AnswersAsTheWindowScanOnRandomData) {
  const std::string key_bytes = "ABCKXZ_[]@^\x80\xa0\xc1\xe1";
  std::mt19937 random(20250311);
  auto below = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
  };
  auto pick = [&](std::string_view from) { return from[below(from.size())]; };
  int found = 0, missed = 0;
  for (int n = 0; n < 6000; ++n) {
    // Up to 15 characters of four bytes in UTF-8.
    std::string key(2 + below(59), ' ');
    for (char& c : key) c = pick(key_bytes);
    std::string data_bytes = "\x01 e";
    for (char c : key) {
      data_bytes += {c, static_cast<char>(c ^ 0x20)};
    }
    // Mostly short buffers, sometimes a whole block behind the carried bytes.
    const std::size_t size = n % 50 == 0 ? kBlockSize + 14 : below(300);
    std::vector<uint8_t> data(size);
    for (uint8_t& b : data) b = static_cast<uint8_t>(pick(data_bytes));
    if (below(2) == 0 && size >= key.size()) {
      const std::size_t at = below(size - key.size() + 1);
      for (std::size_t i = 0; i < key.size(); ++i) {
        const bool letter = key[i] >= 'A' && key[i] <= 'Z';
        data[at + i] = static_cast<uint8_t>(letter && below(2) ? key[i] + 32 : key[i]);
      }
    }
    const KeywordTables bounded = keyword_tables_for(key);
    // Sometimes fewer windows than the data would allow, down to none at all.
    int32_t last = static_cast<int32_t>(size) - static_cast<int32_t>(key.size());
    if (below(4) == 0 && last > 0)
      last -= static_cast<int32_t>(below(static_cast<std::size_t>(last) + 1 + key.size()));
    std::vector<uint8_t> buffer(
        data.begin(), data.begin() + std::max<int32_t>(0, last + static_cast<int32_t>(key.size())));
    const bool expected = window_scan(bounded, build_skip_tables(bounded), buffer.data(), last);
    (expected ? found : missed) += 1;
    for (VectorPath path : vector_paths()) {
      ASSERT_EQ(candidate_scan_on(path, bounded, buffer.data(), last), expected)
          << "case " << n << " key " << key << " last window " << last << " path "
          << static_cast<int>(path);
    }
    ASSERT_EQ(candidate_scan(bounded, buffer.data(), last), expected) << "case " << n;
  }
  EXPECT_GT(found, 1500);  // both answers are common
  EXPECT_GT(missed, 1500);
}

TEST(CandidateScan, EveryPathOfThisMachineIsTried) {
  const std::vector<VectorPath> paths = vector_paths();
  EXPECT_EQ(paths.front(), VectorPath::kNone);
#if defined(__x86_64__)
  EXPECT_NE(std::find(paths.begin(), paths.end(), VectorPath::kSse2), paths.end());
  if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "this machine has no AVX2 path to try";
  EXPECT_EQ(paths.back(), VectorPath::kAvx2);
#endif
}

}  // namespace
}  // namespace pwk
