#pragma once
// What the fuzz targets share: a private directory that lives as long as the
// fuzzing process (in /dev/shm where there is one, so that saves cost no disk
// flush), files written into it, a connection whose far end is drained after
// every input, and quiet informational output.
#include <fcntl.h>
#include <glib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace fuzz {

inline const std::string& private_dir() {
  static const std::string dir = [] {
    std::string tmpl = access("/dev/shm", W_OK) == 0 ? "/dev/shm/shelfd-fuzz-XXXXXX" : "/tmp/shelfd-fuzz-XXXXXX";
    if (mkdtemp(tmpl.data()) == nullptr) std::abort();
    return tmpl;
  }();
  return dir;
}

inline void write_file(const std::string& path, std::string_view bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) std::abort();
  if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
  close(fd);
}

inline std::string read_file(const std::string& path) {
  std::string out;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return out;
  char buf[65536];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  close(fd);
  return out;
}

// The syntax-error and "full tag" lines would flood the fuzzer's output.
inline void quiet_stdout() {
  g_set_print_handler([](const gchar*) {});
}

// A stream socketpair: the server end never blocks (a full buffer is a
// failed send, which the code under test must handle), the far end is read
// empty after every input.
class Connection {
 public:
  Connection() {
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fd_) != 0) std::abort();
    const int big = 4 << 20;
    setsockopt(fd_[0], SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
    setsockopt(fd_[1], SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
    fcntl(fd_[0], F_SETFL, O_NONBLOCK);
    fcntl(fd_[1], F_SETFL, O_NONBLOCK);
  }
  int server() const { return fd_[0]; }
  void drain() {
    char buf[65536];
    while (read(fd_[1], buf, sizeof buf) > 0) {
    }
  }

 private:
  int fd_[2];
};

}  // namespace fuzz
