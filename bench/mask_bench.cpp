// The per-entry cost of the name test and of the extension the exclusion list compares, with
// the heap allocations each call makes.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "search/mask.h"

// The replaced global new and delete below pair malloc with free, which GCC cannot see through.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
// Counts calls to the replaced operator new in the whole process, so a run takes a difference
// rather than the total.
std::atomic<long> allocations{0};
}

// A request for 0 bytes asks malloc for 1: malloc(0) may return null, which would be thrown here
// as bad_alloc.
void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

namespace pwk {
namespace {

// Every name fits eight characters, a dot and three more.
const std::vector<std::string> kShortNames = {"LETTER.DOC",  "readme.txt", "MAKEFILE", "A.C",
                                              "LISTING.DOC", "x.tar",      "MEMO.DOC", "L"};
// Shapes the short list lacks: a leading dot, two dots, blanks and extensions of four letters.
const std::vector<std::string> kLongNames = {"Letterhead.doc",
                                             "archive.tar.gz",
                                             "package.json",
                                             ".bashrc",
                                             "a much longer file name with blanks.docx",
                                             "CMakeLists.txt",
                                             "Makefile.am",
                                             ".foo"};

void run(benchmark::State& state, const char* mask, const std::vector<std::string>& names,
         bool extension) {
  FileMask file_mask;
  file_mask.file_mask.assign(mask);
  // The mask is compiled before the count is read, so that any allocation made in preparing it
  // stays out of the figure.
  compile_mask(file_mask);
  long before = allocations.load();
  for (auto _ : state) {
    for (const std::string& name : names) {
      if (extension) {
        benchmark::DoNotOptimize(name_extension(name));
      } else {
        benchmark::DoNotOptimize(name_matches(file_mask, name));
      }
    }
  }
  // An item is one name: 1000 iterations over 8 names are 8000 items, and 4000 allocations would
  // give 0.5 per name.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
  state.counters["allocs_per_name"] = static_cast<double>(allocations.load() - before) /
                                      static_cast<double>(state.iterations() * names.size());
}

BENCHMARK_CAPTURE(run, pattern_short, "L*.DOC", kShortNames, false);
BENCHMARK_CAPTURE(run, pattern_long, "L*.DOC", kLongNames, false);
BENCHMARK_CAPTURE(run, fragment_short, "READ", kShortNames, false);
BENCHMARK_CAPTURE(run, fragment_long, "READ", kLongNames, false);
// name_extension takes no mask, so the empty one serves only to fill the argument.
BENCHMARK_CAPTURE(run, extension_short, "", kShortNames, true);
BENCHMARK_CAPTURE(run, extension_long, "", kLongNames, true);

}  // namespace
}  // namespace pwk
