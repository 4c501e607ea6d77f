// The exclusion list: reading PWK once into run_state, and testing a found file's extension.
#include "search/exclusions.h"

#include <string>

#include "base/letters.h"
#include "base/run_state.h"
#include "platform/dos/dos.h"

namespace pwk {
namespace {

void add_entry(const BoundedString<4>& pending) {
  BoundedString<4> entry(".");
  entry.append(pending);
  run_state.excluded_exts[run_state.excluded_count++] = entry;
}

}  // namespace

void load_exclusions() {
  BoundedString<255> value(get_env("PWK"));
  run_state.excluded_count = 0;
  BoundedString<4> pending;
  for (char c : value.view().substr(0, 12)) {
    if (c == ';') {
      if (run_state.excluded_count == 0 && pending.empty()) {
        run_state.excluded_exts[0].clear();
        run_state.excluded_count = 1;
      } else {
        add_entry(pending);
        pending.clear();
      }
    } else {
      pending.append(raise_letter(c));
    }
  }
  if (!pending.empty()) add_entry(pending);
}

bool extension_allowed(BoundedString<4> extension) {
  for (uint16_t i = 0; i < run_state.excluded_count; ++i) {
    if (run_state.excluded_exts[i] == extension.view()) return false;
  }
  return true;
}

}  // namespace pwk
