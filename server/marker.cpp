#include "server/marker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>

#include "platform/report.h"
#include "platform/unique_fd.h"

namespace {
// Read by the signal handler, which may run while it is being set: a
// lock-free atomic pointer to a C string that is never freed.
std::atomic<const char*> g_marker_path{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free);

// The marker is made by an open and a chmod, and a failure of either is
// reported under the one name the console has always shown for it.
constexpr const char* kMarkerStep = "[fchmod]";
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
  const UniqueFd fd(open(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
  if (!fd.valid()) {
    report_error(kMarkerStep);
    return 1;
  }
  if (fchmod(fd.get(), 0600) != 0) {
    report_error(kMarkerStep);
    return 1;
  }
  return 0;
}
