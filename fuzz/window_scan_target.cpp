// Fuzzing the window scan against a plain search that raises a to z before it compares.
#include <string>
#include <vector>

#include "app/run_state.h"
#include "fuzz/fuzz_targets.h"
#include "search/keyword_scan.h"
#include "search/walk.h"
#include "search/window_scan.h"

namespace pwk::fuzz {

// Splits one input into a keyword and a block to search, sets the key lengths and tables, and
// compares window_scan with a plain find over the upcased block. The keyword is upcased before
// either search gets it, so both look for the same bytes, while window_scan gets the block as it
// came.
int window_scan_target(const uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  std::size_t key_len = 2 + data[0] % 14;  // the keyword rules allow 2 to 15 characters
  if (size < 1 + key_len) return 0;
  const std::string keyword =
      upcase_copy(std::string(reinterpret_cast<const char*>(data) + 1, key_len));
  std::vector<uint8_t> buffer(data + 1 + key_len,
                              data + std::min(size, 1 + key_len + kScanBufferSize));

  BoundedString<16> key(keyword);
  run_state.key_len = static_cast<uint16_t>(key_len);
  run_state.key_len_minus_1 = static_cast<uint16_t>(key_len - 1);
  run_state.carry_base = static_cast<uint16_t>(32770 - key_len);
  build_keyword_tables(key);
  // The last argument is the last offset where a whole keyword still fits. It goes negative for a
  // block shorter than the keyword: 3 bytes and a keyword of 5 give -2.
  bool found = window_scan(key, buffer.data(),
                           static_cast<int32_t>(buffer.size()) - static_cast<int32_t>(key_len));

  bool expected = false;
  const std::string text = upcase_copy(std::string(buffer.begin(), buffer.end()));
  expected = text.find(keyword) != std::string::npos;
  if (found != expected)
    finding(found ? "the scan found a keyword that is not there" : "the scan missed the keyword");
  return 0;
}

}  // namespace pwk::fuzz
