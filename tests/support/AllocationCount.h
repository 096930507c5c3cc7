#pragma once
// Replaces the global operator new and delete of the program that includes it
// to count heap allocations. Include it in exactly one source file per program.
#include <atomic>
#include <cstdlib>
#include <new>

namespace testing_support {
// Allocations made so far by the whole program; take differences around the code measured.
inline std::atomic<long long>& Allocations() {
  static std::atomic<long long> count{0};
  return count;
}
}  // namespace testing_support

void* operator new(std::size_t n) {
  testing_support::Allocations().fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
// Every form goes through malloc and free, so they match whatever the compiler pairs.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop
