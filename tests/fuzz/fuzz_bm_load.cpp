// bm_load on any file content. What a load leaves in the store must save and
// load back to the same file: the saver writes only what the loader reads.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "store/bm_file.h"
#include "store/bm_store.h"

namespace {
// Store invariants every load and save keeps: keys strictly increase along
// both lists, URL keys from 1, section keys from 0.
void check_keys(const BmStore& store) {
  int last = 0;
  store.for_each_url([&](const BmUrl& u) {
    if (u.key <= last) std::abort();
    last = u.key;
  });
  int prev = -1;
  for (const BmSection& s : store.sections()) {
    if (s.key <= prev) std::abort();
    prev = s.key;
  }
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::quiet_stdout();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::private_dir() + "/bm.txt";
  fuzz::write_file(path, std::string_view(reinterpret_cast<const char*>(data), size));

  BmStore store;
  store.bm_path = path;
  if (bm_load(store, posix_file_ops()) != LOAD_OK) std::abort();
  check_keys(store);
  const WriterLock lock(posix_file_ops(), path);
  if (bm_save(store, lock, posix_file_ops()) != SAVE_OK) return 0;
  const std::string saved = fuzz::read_file(path);

  BmStore again;
  again.bm_path = path;
  if (bm_load(again, posix_file_ops()) != LOAD_OK) std::abort();
  check_keys(again);
  if (bm_save(again, lock, posix_file_ops()) != SAVE_OK) return 0;
  if (fuzz::read_file(path) != saved) std::abort();
  return 0;
}
