// The host DOS services. (Placeholder until built.)
#include "platform/host_dos.h"

namespace pwk {

std::unique_ptr<DosServices> open_host_dos(int, char**, char**) { return nullptr; }

}  // namespace pwk
