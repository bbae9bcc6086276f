#pragma once
// The socket layer as the server expects it on Linux: start/stop bracket the
// process (nothing to do here), sockets are file descriptors, and sends never
// raise SIGPIPE, so a vanished peer is an ordinary failed send.
#include <sys/types.h>

int start_socket_layer(int version);
void stop_socket_layer();

// Closes a descriptor that may be a file or a socket: 0, or -1 with errno set.
int close_fd_or_socket(int fd);

// The socket layer's error codes and their errno values; any other code maps
// to itself.
int socket_error_to_errno(int code);
// Stores in errno the value for the socket layer's last error.
void set_errno_from_socket_error();

// One send call with the given flags, never raising SIGPIPE; -1 on error.
ssize_t socket_send(int fd, const void* data, size_t count, int flags = 0);
