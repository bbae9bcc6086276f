#include "tests/support/isolation.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <glib.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

namespace {
bool write_proc(const char* path, const std::string& text) {
  const int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  return ok;
}

// Anyone may make a user namespace in which they hold the capabilities the
// other two namespaces need; only their own uid and gid are mapped, so
// files and peers keep their owners.
bool enter_user_namespace() {
  const uid_t uid = geteuid();
  const gid_t gid = getegid();
  if (unshare(CLONE_NEWUSER) != 0) return false;
  return write_proc("/proc/self/setgroups", "deny") &&
         write_proc("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") &&
         write_proc("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1");
}

bool loopback_up() {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  ifreq ifr{};
  std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
  const bool up = ioctl(fd, SIOCGIFFLAGS, &ifr) == 0 &&
                  (ifr.ifr_flags |= IFF_UP, ioctl(fd, SIOCSIFFLAGS, &ifr) == 0);
  close(fd);
  return up;
}

bool under_tmp(const char* dir) { return dir != nullptr && std::strncmp(dir, "/tmp/", 5) == 0; }

// A fresh /tmp over the old one; `keep_dir` is bound back in from a
// descriptor opened before the old /tmp went out of sight.
bool private_tmp(const char* keep_dir) {
  int keep = -1;
  if (under_tmp(keep_dir) && (keep = open(keep_dir, O_PATH | O_DIRECTORY | O_CLOEXEC)) < 0) return false;
  bool ok = mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
            mount("tmpfs", "/tmp", "tmpfs", 0, "mode=1777") == 0;
  if (ok && keep >= 0) {
    std::error_code ec;
    std::filesystem::create_directories(keep_dir, ec);
    const std::string from = "/proc/self/fd/" + std::to_string(keep);
    ok = !ec && mount(from.c_str(), keep_dir, nullptr, MS_BIND | MS_REC, nullptr) == 0;
  }
  if (keep >= 0) close(keep);
  return ok;
}
}  // namespace

Isolation isolate_from_running_servers(const char* keep_dir) {
  const bool entered = (geteuid() == 0 || enter_user_namespace()) && unshare(CLONE_NEWNET | CLONE_NEWNS) == 0;
  if (!entered) return Isolation::SHARED;
  return loopback_up() && private_tmp(keep_dir) ? Isolation::OWN : Isolation::BROKEN;
}

bool server_seems_to_run() {
  struct stat st {};
  if (lstat((std::string("/tmp/bm.") + g_get_user_name()).c_str(), &st) == 0) return true;
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(12345);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool taken = bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 && errno == EADDRINUSE;
  close(fd);
  return taken;
}
