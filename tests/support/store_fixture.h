#pragma once
// File helpers, a store whose file lies in a test's private directory, and
// a store described as text for comparing whole stores.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "store/bm_file.h"
#include "store/bm_store.h"
#include "store/writer_lock.h"
#include "tests/support/faulty_file_ops.h"
#include "tests/support/temp_dir.h"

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

// The store's file steps on the real file system, for tests that watch no
// call of them.
inline LoadResult bm_load(BmStore& store) { return bm_load(store, posix_file_ops()); }
inline RefreshResult bm_refresh(BmStore& store) { return bm_refresh(store, posix_file_ops()); }
inline RefreshResult bm_refresh(BmStore& store, const WriterLock& lock) {
  return bm_refresh(store, lock, posix_file_ops());
}
inline ConvertResult bm_convert_old(BmStore& store) { return bm_convert_old(store, posix_file_ops()); }
inline SaveResult bm_save(BmStore& store, const WriterLock& lock) { return bm_save(store, lock, posix_file_ops()); }

// A save by a writer that read nothing under the writers' lock: it takes
// the lock for this save alone.
inline SaveResult bm_save(BmStore& store, FileOps& fs) {
  const WriterLock lock(fs, store.bm_path);
  return bm_save(store, lock, fs);
}
inline SaveResult bm_save(BmStore& store) { return bm_save(store, posix_file_ops()); }

// A store whose file lives in `dir`.
inline BmStore store_in(const TempDir& dir) {
  BmStore store;
  store.bm_path = dir.file("bm.txt");
  return store;
}

// Runs f() with files limited to `bytes`, as on a full disk: SIGXFSZ is
// ignored, so a write past the limit fails with EFBIG. Returns what the
// save wrote to standard error.
template <class F>
std::string stderr_with_file_size_limit(rlim_t bytes, F&& f) {
  rlimit saved{};
  EXPECT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto old_handler = signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = bytes;
  EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  testing::internal::CaptureStderr();
  f();
  const std::string report = testing::internal::GetCapturedStderr();
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, old_handler);
  return report;
}
