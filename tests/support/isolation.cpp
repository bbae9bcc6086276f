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
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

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

int open_ns(const char* path) { return open(path, O_RDONLY | O_CLOEXEC); }

bool under_tmp(const char* dir) { return dir != nullptr && std::strncmp(dir, "/tmp/", 5) == 0; }

// A fresh /tmp over the old one; each of `keep_dirs` under /tmp is bound
// back in from a descriptor opened before the old /tmp went out of sight.
bool private_tmp(const std::vector<std::string>& keep_dirs) {
  std::vector<std::pair<std::string, int>> keep;
  bool ok = true;
  for (const std::string& dir : keep_dirs) {
    if (!under_tmp(dir.c_str())) continue;
    const int fd = open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) ok = false;
    else keep.emplace_back(dir, fd);
  }
  ok = ok && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
       mount("tmpfs", "/tmp", "tmpfs", 0, "mode=1777") == 0;
  for (const auto& [dir, fd] : keep) {
    std::error_code ec;
    if (ok) std::filesystem::create_directories(dir, ec);
    const std::string from = "/proc/self/fd/" + std::to_string(fd);
    ok = ok && !ec && mount(from.c_str(), dir.c_str(), nullptr, MS_BIND | MS_REC, nullptr) == 0;
    close(fd);
  }
  return ok;
}
}  // namespace

Isolation isolate_from_running_servers(const char* keep_dir) {
  const bool entered = (geteuid() == 0 || enter_user_namespace()) && unshare(CLONE_NEWNET | CLONE_NEWNS) == 0;
  if (!entered) return Isolation::SHARED;
  return loopback_up() && private_tmp({keep_dir ? keep_dir : ""}) ? Isolation::OWN : Isolation::BROKEN;
}

SideWorld::SideWorld(const std::vector<std::string>& keep_dirs) {
  const int home_net = open_ns("/proc/self/ns/net");
  const int home_mnt = open_ns("/proc/self/ns/mnt");
  const int cwd = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (home_net >= 0 && home_mnt >= 0 && cwd >= 0 && unshare(CLONE_NEWNET | CLONE_NEWNS) == 0) {
    if (loopback_up() && private_tmp(keep_dirs)) {
      net_ = open_ns("/proc/self/ns/net");
      mnt_ = open_ns("/proc/self/ns/mnt");
      if (net_ >= 0 && mnt_ >= 0) tmp_ = open("/tmp", O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    // A test process left in half-made namespaces would test the wrong
    // world without knowing it.
    if (setns(home_net, CLONE_NEWNET) != 0 || setns(home_mnt, CLONE_NEWNS) != 0 || fchdir(cwd) != 0) std::abort();
  }
  for (int fd : {home_net, home_mnt, cwd})
    if (fd >= 0) close(fd);
  if (tmp_ >= 0) tmp_path_ = "/proc/self/fd/" + std::to_string(tmp_);
}

SideWorld::~SideWorld() {
  for (int fd : {net_, mnt_, tmp_})
    if (fd >= 0) close(fd);
}

bool SideWorld::enter() const { return setns(net_, CLONE_NEWNET) == 0 && setns(mnt_, CLONE_NEWNS) == 0; }

// A socket belongs to the network of the thread that made it, so the thread
// steps into the world for the one call and back.
int SideWorld::socket(int domain, int type) const {
  const int home = open_ns("/proc/thread-self/ns/net");
  if (home < 0) return -1;
  int fd = -1;
  if (setns(net_, CLONE_NEWNET) == 0) {
    fd = ::socket(domain, type, 0);
    if (setns(home, CLONE_NEWNET) != 0) std::abort();
  }
  close(home);
  return fd;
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
