// Fuzzing the PWK parser against a plain reading of the rules: the first 12 characters split at
// semicolons, each entry a dot and its first three characters raised to upper case.
#include <string>
#include <string_view>
#include <vector>

#include "base/letters.h"
#include "fuzz/fuzz_targets.h"
#include "platform/dos/fake_dos.h"
#include "search/exclusions.h"

namespace pwk::fuzz {
namespace {

std::vector<std::string> expected_entries(std::string_view value) {
  value = value.substr(0, 12);
  std::vector<std::string> pieces{""};
  for (char c : value) {
    if (c == ';') {
      pieces.emplace_back();
    } else {
      pieces.back() += c;
    }
  }
  if (pieces.back().empty()) pieces.pop_back();  // nothing after the last semicolon
  std::vector<std::string> entries;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i == 0 && pieces[i].empty()) {
      entries.emplace_back();  // a leading semicolon: names without an extension
    } else {
      entries.push_back("." + upcase_copy(pieces[i]).substr(0, 3));
    }
  }
  return entries;
}

}  // namespace

int exclusions_target(const uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 400));
  std::string_view value = input.substr(0, input.find('\0'));
  std::string_view asked = input.substr(std::min(input.size(), value.size() + 1));

  FakeDos dos;
  dos.set_env("PWK", value);
  install_dos(&dos);
  const ExclusionList list = load_exclusions();
  std::vector<std::string> expected = expected_entries(get_env("PWK"));
  if (list.excluded_count != expected.size()) finding("entry count");
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (list.excluded_exts[i] != expected[i]) finding("entry text");
    if (extension_allowed(list, BoundedString<4>(expected[i]))) finding("an entry is allowed");
  }
  for (std::size_t start = 0; start <= asked.size();) {
    std::size_t end = std::min(asked.find('/', start), asked.size());
    BoundedString<4> extension(asked.substr(start, end - start));
    start = end + 1;
    bool listed = false;
    for (const std::string& entry : expected) listed = listed || extension == entry;
    if (extension_allowed(list, extension) == listed) finding("extension test");
  }
  install_dos(nullptr);
  return 0;
}

}  // namespace pwk::fuzz
