// The one RunState of the program.
#include "base/run_state.h"

namespace pwk {

RunState run_state;

}  // namespace pwk
