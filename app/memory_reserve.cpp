// The reserve of the heap for the exception of the first failed allocation.
#include "app/memory_reserve.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace pwk {
namespace {

// Far more than an exception and the line that tells of it take.
constexpr std::size_t kReserveBytes = 16 * 1024;

// Any thread may be the one whose allocation fails.
std::atomic<void*> reserve = nullptr;

// What operator new calls when the heap has nothing for it: the reserve goes back to the heap,
// once, and the failure is thrown at once, so that the room is left for the exception rather
// than for another try of the allocation.
void give_back_reserve() {
  std::free(reserve.exchange(nullptr));
  throw std::bad_alloc();
}

}  // namespace

bool hold_memory_reserve() {
  reserve = std::malloc(kReserveBytes);
  std::set_new_handler(give_back_reserve);
  return reserve != nullptr;
}

}  // namespace pwk
