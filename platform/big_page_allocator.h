#pragma once
// A standard allocator that gives tables of a large page or more their own
// large-page mapping (see big_pages.h) and smaller ones the usual heap.
#include <cstddef>
#include <new>

#include "platform/big_pages.h"

template <class T>
struct BigPageAllocator {
  using value_type = T;
  BigPageAllocator() = default;
  template <class U>
  BigPageAllocator(const BigPageAllocator<U>&) noexcept {}

  T* allocate(size_t n) {
    const size_t bytes = n * sizeof(T);
    if (!big_pages_wanted(bytes)) return static_cast<T*>(::operator new(bytes));
    if (void* p = big_pages_alloc(big_pages_size(bytes))) return static_cast<T*>(p);
    throw std::bad_alloc();
  }
  void deallocate(T* p, size_t n) noexcept {
    const size_t bytes = n * sizeof(T);
    if (big_pages_wanted(bytes))
      big_pages_free(p, big_pages_size(bytes));
    else
      ::operator delete(p);
  }
  template <class U>
  bool operator==(const BigPageAllocator<U>&) const noexcept { return true; }
};
