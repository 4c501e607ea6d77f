// Fuzzing the scan the program runs, the candidate filter, on every vector path this machine
// has, against a plain search that raises a to z before it compares.
#include <string>
#include <vector>

#include "base/letters.h"
#include "fuzz/fuzz_targets.h"
#include "search/candidate_scan.h"
#include "search/keyword_tables.h"
#include "search/scan_buffer.h"

namespace pwk::fuzz {

int keyword_scan_target(const uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  // The keyword rules allow 2 to 15 characters, up to 60 bytes in UTF-8.
  std::size_t key_len = 2 + data[0] % 59;
  if (size <= 1 + key_len) return 0;  // a block the program scans has bytes in it
  const std::string keyword =
      upcase_copy(std::string(reinterpret_cast<const char*>(data) + 1, key_len));
  // The data as long as its windows need, so that a read beyond them shows under the sanitizer.
  const std::vector<uint8_t> buffer(data + 1 + key_len,
                                    data + std::min(size, 1 + key_len + kScanBufferSize));
  const KeywordTables tables = build_keyword_tables(Keyword(keyword));
  const bool expected =
      upcase_copy(std::string(buffer.begin(), buffer.end())).find(keyword) != std::string::npos;
  const int32_t last = static_cast<int32_t>(buffer.size()) - static_cast<int32_t>(key_len);
  for (VectorPath path : vector_paths()) {
    if (candidate_scan_on(path, tables, buffer.data(), last) != expected)
      finding(expected ? "the scan missed the keyword"
                       : "the scan found a keyword that is not there");
  }
  return 0;
}

}  // namespace pwk::fuzz
