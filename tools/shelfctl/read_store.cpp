#include "tools/shelfctl/read_store.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include "store/bm_file.h"

std::optional<BmStore> read_store(const std::string& bm_path, CommandIo& io) {
  BmStore store;
  store.bm_path = bm_path;
  struct stat st {};
  if (stat(bm_path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return store;
    io.err += "shelfctl: cannot read " + bm_path + ": " + std::strerror(errno) + "\n";
    return std::nullopt;
  }
  if (bm_load(store, posix_file_ops()) != LOAD_OK) {
    io.err += "shelfctl: cannot read " + bm_path + "\n";
    return std::nullopt;
  }
  return store;
}
