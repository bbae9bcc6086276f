#include "netlink_asks.h"

#include <dlfcn.h>
#include <sys/socket.h>

#include <atomic>
#include <cstdlib>

namespace {
// Reached from inside the code under test, so the count can only live here.
std::atomic<int> g_asks{0};
using SocketFn = int (*)(int, int, int);
}  // namespace

extern "C" int socket(int domain, int type, int protocol) {
  static const auto real = reinterpret_cast<SocketFn>(dlsym(RTLD_NEXT, "socket"));
  if (real == nullptr) std::abort();
  if (domain == AF_NETLINK) ++g_asks;
  return real(domain, type, protocol);
}

namespace netlink_asks {
int count() { return g_asks.load(); }
}  // namespace netlink_asks
