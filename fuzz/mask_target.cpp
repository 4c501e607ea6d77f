// Fuzzing the mask compiler and the name test: the compiled fields stay in their bounds, a
// substring mask finds exactly the names that hold it (a to z raised), and a plain 8.3 mask
// accepts itself.
#include <string>
#include <string_view>

#include "base/letters.h"
#include "fuzz/fuzz_targets.h"
#include "search/mask.h"

namespace pwk::fuzz {

int mask_target(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::size_t mask_length = std::min<std::size_t>(data[0] % 13, input.size());
  const std::string typed = upcase_copy(input.substr(0, mask_length));
  if (typed == "*.*") return 0;  // never compiled: every name matches
  input.remove_prefix(mask_length);

  FileMask mask;
  mask.file_mask.assign(typed);
  compile_mask(mask);
  const bool plain = typed.find_first_of(".*?") == std::string::npos;
  if (mask.substring_mode != plain) finding("substring mode differs from the mask's kind");
  if (!plain && (mask.name_pattern.size() > 8 || mask.ext_pattern.size() > 3))
    finding("pattern length");

  for (std::size_t start = 0; start <= input.size();) {
    std::size_t end = std::min(input.find('/', start), input.size());
    std::string name(input.substr(start, std::min<std::size_t>(end - start, 255)));
    start = end + 1;
    bool matches = name_matches(mask, name);
    if (plain) {
      std::string joined = upcase_copy(name);  // host names count a to z as A to Z
      if (std::size_t dot = joined.find('.'); dot != std::string::npos) joined.erase(dot, 1);
      if (matches != (joined.find(typed) != std::string::npos)) finding("substring test");
    }
  }

  // A mask that is a valid 8.3 name accepts that name. (A name that begins or ends with its dot
  // is a long name, matched by its key without blanks.)
  std::size_t dot = typed.find('.');
  if (typed.find_first_of("*?") == std::string::npos && dot != std::string::npos && dot >= 1 &&
      dot <= 8 && typed.size() - dot - 1 >= 1 && typed.size() - dot - 1 <= 3 &&
      typed.find('.', dot + 1) == std::string::npos && !name_matches(mask, typed)) {
    finding("a plain name mask rejects its own name");
  }
  return 0;
}

}  // namespace pwk::fuzz
