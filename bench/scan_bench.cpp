// The window scan and its fast form alone over one block of data in memory that does not hold
// the keyword: the whole block is scanned, as for a file without a match.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <string_view>

#include "search/candidate_scan.h"
#include "search/keyword_scan_testing.h"
#include "search/scan_buffer.h"
#include "search/window_scan_testing.h"

namespace pwk {
namespace {

const char* const kKeywords[] = {"TE", "STATE", "TRANSFORMATIONS"};

enum class Text { kRandom, kKeywordLetters };

// Fills a block with printable ASCII, or with the keyword's letters in both cases, then breaks
// every occurrence of the keyword so that the scan runs to the block's start.
void fill_block(Text text, std::string_view keyword, uint8_t* block) {
  std::mt19937 random(7);
  std::string alphabet;
  if (text == Text::kRandom) {
    for (char c = ' '; c <= '~'; ++c) alphabet.push_back(c);
  } else {
    for (char c : keyword) alphabet += {c, static_cast<char>(c + 32)};
  }
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  for (uint32_t i = 0; i < kBlockSize; ++i) block[i] = static_cast<uint8_t>(alphabet[pick(random)]);
  auto fold = [](uint8_t c) { return c >= 'a' && c <= 'z' ? c - 32 : c; };
  for (uint32_t start = 0; start + keyword.size() <= kBlockSize; ++start) {
    std::size_t i = 0;
    while (i < keyword.size() && fold(block[start + i]) == static_cast<uint8_t>(keyword[i])) ++i;
    if (i == keyword.size()) block[start] = '#';
  }
}

using Scan = bool (*)(const KeywordTables&, const SkipTables&, const uint8_t*, int32_t);

void scan_block(benchmark::State& state, Scan scan) {
  const auto text = static_cast<Text>(state.range(0));
  const char* keyword = kKeywords[state.range(1)];
  const KeywordTables tables = keyword_tables_for(keyword);
  const SkipTables skip = build_skip_tables(tables);
  static ScanBuffer buffer;
  fill_block(text, keyword, buffer.bytes);
  const int32_t last_window_start = static_cast<int32_t>(kBlockSize) - tables.key_len;
  for (auto _ : state) {
    bool found = scan(tables, skip, buffer.bytes, last_window_start);
    benchmark::DoNotOptimize(found);
    if (found) state.SkipWithError("the block holds the keyword");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBlockSize);
  state.SetLabel(std::string(text == Text::kRandom ? "random text " : "keyword letters ") +
                 keyword);
}

void BM_WindowScan(benchmark::State& state) {
  scan_block(state, window_scan);
}
void BM_CandidateScan(benchmark::State& state) {
  scan_block(state, [](const KeywordTables& tables, const SkipTables&, const uint8_t* buffer,
                       int32_t last_window_start) {
    return candidate_scan(tables, buffer, last_window_start);
  });
}
BENCHMARK(BM_WindowScan)->ArgsProduct({{0, 1}, {0, 1, 2}});
BENCHMARK(BM_CandidateScan)->ArgsProduct({{0, 1}, {0, 1, 2}});

}  // namespace
}  // namespace pwk
