#include "bench/workbench.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

Workbench::Workbench() {
  std::string tmpl = access("/dev/shm", W_OK) == 0 ? "/dev/shm/shelfd-bench.XXXXXX"
                                                   : "/tmp/shelfd-bench.XXXXXX";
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
