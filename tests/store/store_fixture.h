#pragma once
// A private directory per test holding the bookmarks file, file helpers, and
// a store described as text for comparing whole stores.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "store/bm_store.h"

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "shelfd-store-XXXXXX").string();
    path_ = mkdtemp(tmpl.data());
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void write_file(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

inline bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// Sections as "key:title", then URLs as "key>section:url|title", in list order.
inline std::string describe(const BmStore& store) {
  std::string out;
  for (const BmSection& s : store.sections()) out += std::to_string(s.key) + ":" + s.title + "\n";
  store.for_each_url([&](const BmUrl& u) {
    out += std::to_string(u.key) + ">" + std::to_string(u.section) + ":" + std::string(u.url()) +
           "|" + std::string(u.title()) + "\n";
  });
  return out;
}

// A store whose file lives in `dir`.
inline BmStore store_in(const TempDir& dir) {
  BmStore store;
  store.bm_path = dir.file("bm.txt");
  return store;
}
