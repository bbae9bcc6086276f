/*
 * Passes calls to POSIX, adding MSG_NOSIGNAL to sends so a closed peer gives EPIPE.
 */
#include "platform/socket_layer.h"

#include <sys/socket.h>
#include <unistd.h>

void start_socket_layer() {}

void stop_socket_layer() {}

int close_fd_or_socket(int fd) { return ::close(fd); }

ssize_t socket_send(int fd, const void* data, size_t count, int flags) {
  return ::send(fd, data, count, flags | MSG_NOSIGNAL);
}
