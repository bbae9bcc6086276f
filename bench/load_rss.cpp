// shelfd_load_rss PATH: loads the bookmarks file at PATH the way the server
// does and prints "rss PEAK_BYTES FILE_BYTES URLS", the process's peak
// resident memory (VmHWM) against the file's size. It runs alone in its own
// process so that nothing else inflates the peak.
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "store/bm_file.h"

namespace {
long long peak_rss_bytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("VmHWM:")) return std::stoll(line.substr(6)) * 1024;
  return -1;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: shelfd_load_rss PATH\n");
    return 2;
  }
  struct stat st {};
  if (stat(argv[1], &st) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  BmStore store;
  store.bm_path = argv[1];
  if (bm_load(store, posix_file_ops()) != 0) return 1;
  std::printf("rss %lld %lld %zu\n", peak_rss_bytes(), static_cast<long long>(st.st_size), store.url_count());
  return 0;
}
