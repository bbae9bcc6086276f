#pragma once
// The socket layer as the server uses it: sockets are file descriptors, the
// layer needs no start or shutdown (the two calls keep their place in the
// start-up and exit order), and sends never raise SIGPIPE, so a vanished
// peer is an ordinary failed send.
#include <sys/types.h>

void start_socket_layer();
void stop_socket_layer();

// Closes a descriptor, a file or a socket: 0, or -1 with errno set.
int close_fd_or_socket(int fd);

// One send call with the given flags, never raising SIGPIPE; -1 on error.
ssize_t socket_send(int fd, const void* data, size_t count, int flags = 0);
