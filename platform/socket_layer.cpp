#include "platform/socket_layer.h"

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// Error codes of the socket layer the server was first written against.
struct SocketErrno {
  int code;
  int errno_value;
};
constexpr SocketErrno kSocketErrors[] = {
    {10004, EINTR},  {10009, EBADF},  {10013, EACCES}, {10014, EFAULT},
    {10022, EINVAL}, {10024, EMFILE}, {10035, EAGAIN},
};

// On Linux sockets report through errno; the last error is errno itself.
int last_socket_error() { return errno; }

// Sockets are file descriptors here, so closing one as a socket is close().
int close_socket(int fd) { return ::close(fd); }
}  // namespace

int start_socket_layer(int /*version*/) { return 0; }

void stop_socket_layer() {}

int socket_error_to_errno(int code) {
  for (const auto& e : kSocketErrors)
    if (e.code == code) return e.errno_value;
  return code;
}

void set_errno_from_socket_error() { errno = socket_error_to_errno(last_socket_error()); }

int close_fd_or_socket(int fd) {
  int r = ::close(fd);
  if (r == 0 || errno != EBADF) return r;
  errno = 0;
  r = close_socket(fd);
  if (r != 0) set_errno_from_socket_error();
  return r;
}

ssize_t socket_send(int fd, const void* data, size_t count, int flags) {
  return ::send(fd, data, count, flags | MSG_NOSIGNAL);
}
