// The one RunState of the program.
#include "app/run_state.h"

namespace pwk {

RunState run_state;

}  // namespace pwk
