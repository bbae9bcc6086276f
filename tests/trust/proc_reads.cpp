#include "proc_reads.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
// Reached from inside the code under test, so the count can only live here.
std::atomic<int> g_opens{0};

using FopenFn = FILE* (*)(const char*, const char*);

FILE* counted(const char* name, const char* path, const char* mode) {
  const auto real = reinterpret_cast<FopenFn>(dlsym(RTLD_NEXT, name));
  if (real == nullptr) std::abort();
  if (std::strncmp(path, "/proc/net/tcp", 13) == 0) ++g_opens;
  return real(path, mode);
}
}  // namespace

extern "C" FILE* fopen(const char* path, const char* mode) { return counted("fopen", path, mode); }
extern "C" FILE* fopen64(const char* path, const char* mode) { return counted("fopen64", path, mode); }

namespace proc_reads {
int count() { return g_opens.load(); }
}  // namespace proc_reads
