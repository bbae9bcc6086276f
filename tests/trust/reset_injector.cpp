#include "reset_injector.h"

#include <dlfcn.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

namespace {
// The wrapper below is reached from inside the code under test, so what it
// watches can only live here.
struct Watch {
  int server_fd = -1;
  int peer_fd = -1;
  int at = 0;
  int sends = 0;
};
Watch g_watch;

void reset_peer() {
  const linger abort_close{1, 0};
  setsockopt(g_watch.peer_fd, SOL_SOCKET, SO_LINGER, &abort_close, sizeof abort_close);
  close(g_watch.peer_fd);
  g_watch.peer_fd = -1;
  // Wait until the reset has reached the server side, so the send fails
  // because of it and not by luck of timing.
  pollfd p{g_watch.server_fd, POLLERR | POLLHUP | POLLRDHUP, 0};
  poll(&p, 1, 2000);
}
}  // namespace

extern "C" ssize_t send(int fd, const void* buf, size_t count, int flags) {
  using SendFn = ssize_t (*)(int, const void*, size_t, int);
  static const auto real = reinterpret_cast<SendFn>(dlsym(RTLD_NEXT, "send"));
  if (real == nullptr) std::abort();
  if (fd == g_watch.server_fd && g_watch.server_fd >= 0) {
    if (++g_watch.sends == g_watch.at) reset_peer();
  }
  return real(fd, buf, count, flags);
}

namespace reset_injector {

void arm(int server_fd, int peer_fd, int at) { g_watch = Watch{server_fd, peer_fd, at, 0}; }

int disarm() {
  const int n = g_watch.sends;
  if (g_watch.peer_fd >= 0) close(g_watch.peer_fd);
  g_watch = Watch{};
  return n;
}

}  // namespace reset_injector
