// RunState: what the whole run shares from start-up to its way out, whichever screen or search
// runs between.
#pragma once

#include "base/bounded_string.h"

namespace pwk {

struct RunState {
  bool saved_break = false;      // the DOS Ctrl-Break checking flag as found at start-up
  BoundedString<255> start_dir;  // default drive and its directory at start-up, e.g. C:\WORK
};

extern RunState run_state;

}  // namespace pwk
