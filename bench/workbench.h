#pragma once
// What the in-process benchmarks share: one fixture per size, made on first
// use, and a private directory on a memory file system for bookmarks files,
// so that a save measures the program rather than the disk.
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "bench/fixture.h"

class Workbench {
 public:
  Workbench();
  ~Workbench();
  Workbench(const Workbench&) = delete;
  Workbench& operator=(const Workbench&) = delete;

  bool ok() const { return !dir_.empty(); }
  const Fixture& fixture(size_t n);
  const std::string& file_text(size_t n);
  // Pushes the benchmark's data out of the processor caches by writing and
  // reading a buffer several times the size of the largest of them.
  void evict_caches();
  // The bookmarks file every benchmark uses in turn; its directory exists.
  const std::string& bm_path() const { return bm_path_; }

 private:
  std::string dir_;
  std::string bm_path_;
  std::map<size_t, Fixture> fixtures_;
  std::map<size_t, std::string> texts_;
  std::vector<unsigned char> evictor_;
};
