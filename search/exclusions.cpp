// The exclusion list: reading PWK once, and testing a found file's extension.
#include "search/exclusions.h"

#include <string>

#include "base/letters.h"
#include "platform/dos/dos.h"

namespace pwk {
namespace {

// The bound of four cuts the entry to the dot and three characters, so "TEXT" gives ".TEX".
void add_entry(ExclusionList& list, const BoundedString<4>& pending) {
  BoundedString<4> entry(".");
  entry.append(pending);
  list.excluded_exts[list.excluded_count++] = entry;
}

}  // namespace

ExclusionList load_exclusions() {
  BoundedString<255> value(get_env("PWK"));
  ExclusionList list;
  BoundedString<4> pending;
  // Twelve characters make at most twelve entries, so the array cannot overflow; "TXT;EXE;COM;BAK"
  // loses "BAK".
  for (char c : value.view().substr(0, 12)) {
    if (c == ';') {
      // Only a leading ";" makes the empty entry, which matches names without an extension; a
      // later empty item becomes ".".
      if (list.excluded_count == 0 && pending.empty()) {
        list.excluded_exts[0].clear();
        list.excluded_count = 1;
      } else {
        add_entry(list, pending);
        pending.clear();
      }
    } else {
      pending.append(raise_letter(c));
    }
  }
  // The last item has no ";" to end it.
  if (!pending.empty()) add_entry(list, pending);
  return list;
}

bool extension_allowed(const ExclusionList& list, BoundedString<4> extension) {
  for (uint16_t i = 0; i < list.excluded_count; ++i) {
    if (list.excluded_exts[i] == extension.view()) return false;
  }
  return true;
}

}  // namespace pwk
