#pragma once
// Memory for large, long-lived tables, mapped on its own and advised to use
// the kernel's large pages: a store of a million bookmarks is then faulted in
// a few dozen times instead of thirty thousand.
#include <cstddef>

inline constexpr size_t kBigPage = size_t{2} << 20;

// Whether a table of this size is worth a mapping of its own.
inline bool big_pages_wanted(size_t bytes) { return bytes >= kBigPage; }
// The size a request is rounded up to: a whole number of large pages.
size_t big_pages_size(size_t bytes);
// Null when the mapping fails. `bytes` must come from big_pages_size.
void* big_pages_alloc(size_t bytes);
void big_pages_free(void* p, size_t bytes);
// The bytes in [p, p + bytes) will be written before they are read again:
// the kernel may take the whole pages among them back when it needs memory,
// and until it does, a write reuses them without a fault.
void pages_not_needed(void* p, size_t bytes);
