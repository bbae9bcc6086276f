#include "server/marker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>

#include "platform/report.h"
#include "platform/socket_layer.h"

namespace {
// Read by the signal handler, which may run while it is being set: a
// lock-free atomic pointer to a C string that is never freed.
std::atomic<const char*> g_marker_path{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free);
}  // namespace

void set_marker_path_for_user() { g_marker_path = strdup(("/tmp/bm." + user_name()).c_str()); }

const char* marker_path() { return g_marker_path; }

void remove_marker() {
  if (const char* path = g_marker_path.load()) unlink(path);
}

int create_marker(const char* path) {
  // /tmp is shared: a link planted under our name must not make us change
  // the mode of someone else's file, so the mode is set on what we opened;
  // and a planted FIFO must fail the open instead of blocking it.
  const int fd = open(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) {
    report_error("[fchmod]");
    return 1;
  }
  const int r = fchmod(fd, 0600);
  if (r != 0) report_error("[fchmod]");
  close_fd_or_socket(fd);
  return r != 0 ? 1 : 0;
}
