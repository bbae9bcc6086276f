#include "store/generation.h"

#include <charconv>
#include <cstdint>

namespace {
// One step of a 64-bit mix whose every input bit reaches every output bit,
// so that files differing in one field get unrelated names.
uint64_t mix(uint64_t h, uint64_t v) {
  h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  h ^= h >> 30;
  h *= 0xbf58476d1ce4e5b9ULL;
  h ^= h >> 27;
  h *= 0x94d049bb133111ebULL;
  return h ^ (h >> 31);
}
}  // namespace

// The file last loaded or saved, by everything that tells one file or one
// write of it from another, and the changes made since.
std::string store_generation(const BmStore& store) {
  const FileIdentity& f = store.last_file;
  uint64_t h = 0;
  for (const uint64_t v : {static_cast<uint64_t>(f.dev), static_cast<uint64_t>(f.ino),
                           static_cast<uint64_t>(f.size), static_cast<uint64_t>(store.last_mtime.tv_sec),
                           static_cast<uint64_t>(store.last_mtime.tv_nsec), static_cast<uint64_t>(f.ctime.tv_sec),
                           static_cast<uint64_t>(f.ctime.tv_nsec), store.unsaved_changes()})
    h = mix(h, v);
  std::string out(16, '0');
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits, h, 16).ptr;
  const size_t n = static_cast<size_t>(end - digits);
  out.replace(16 - n, n, digits, n);
  return out;
}
