#include "platform/big_pages.h"

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

size_t big_pages_size(size_t bytes) { return (bytes + kBigPage - 1) / kBigPage * kBigPage; }

// Over-maps by one large page and trims both ends, so the region starts on a
// large-page boundary and every page of it can be a large one.
void* big_pages_alloc(size_t bytes) {
  const size_t span = bytes + kBigPage;
  void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (start + kBigPage - 1) / kBigPage * kBigPage;
  if (aligned > start) munmap(raw, aligned - start);
  const uintptr_t end = aligned + bytes;
  if (start + span > end) munmap(reinterpret_cast<void*>(end), start + span - end);
  void* p = reinterpret_cast<void*>(aligned);
  madvise(p, bytes, MADV_HUGEPAGE);
  return p;
}

void big_pages_free(void* p, size_t bytes) {
  if (p != nullptr) munmap(p, bytes);
}

// Only whole pages inside the range, so memory around it is never touched.
void pages_not_needed(void* p, size_t bytes) {
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t start = (reinterpret_cast<uintptr_t>(p) + page - 1) / page * page;
  const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + bytes) / page * page;
  if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_FREE);
}
