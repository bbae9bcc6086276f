/*
 * Sets up the shared directory and builds fixtures and file texts on demand, keeping them for the
 * life of the object. The returned references stay valid as more sizes are added, since std::map
 * does not move its elements.
 */
#include "bench/workbench.h"

#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

Workbench::Workbench() {
  std::string tmpl = access("/dev/shm", W_OK) == 0 ? "/dev/shm/shelfd-bench.XXXXXX"
                                                   : "/tmp/shelfd-bench.XXXXXX";
  // mkdtemp fills in the X's in place. On failure dir_ stays empty, which makes ok() false and the
  // destructor do nothing.
  if (mkdtemp(tmpl.data()) == nullptr) return;
  dir_ = tmpl;
  mkdir((dir_ + "/.morvu").c_str(), 0700);
  bm_path_ = dir_ + "/.morvu/bm.txt";
}

Workbench::~Workbench() {
  if (dir_.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

const Fixture& Workbench::fixture(size_t n) {
  auto it = fixtures_.find(n);
  if (it == fixtures_.end()) it = fixtures_.emplace(n, make_fixture(n)).first;
  return it->second;
}

const std::string& Workbench::file_text(size_t n) {
  auto it = texts_.find(n);
  if (it == texts_.end()) it = texts_.emplace(n, fixture_file_text(fixture(n))).first;
  return it->second;
}

void Workbench::evict_caches() {
  if (evictor_.empty()) evictor_.resize(128u << 20);
  // The fill value changes with every call, wrapping from 255 to 0.
  const unsigned char fill = static_cast<unsigned char>(evictor_[0] + 1);
  std::memset(evictor_.data(), fill, evictor_.size());
  unsigned sum = 0;
  // One read per 64 bytes touches each cache line of that size once.
  for (size_t i = 0; i < evictor_.size(); i += 64) sum += evictor_[i];
  benchmark::DoNotOptimize(sum);
}
