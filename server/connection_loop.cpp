#include "server/connection_loop.h"

#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <vector>

#include "platform/report.h"
#include "platform/socket_layer.h"
#include "server/peer_check.h"

TagResult serve_connection(Session& s, int conn, char* buf, TagHandler handle) {
  for (;;) {
    ssize_t n;
    do n = recv(conn, buf, kRecvMax, 0);
    while (n < 0 && errno == EINTR);
    if (n < 0) {
      report_error("[recv]");
      return TAG_FATAL;
    }
    buf[n] = '\0';
    const int r = handle(s, conn, buf, static_cast<int>(n));
    if (r == TAG_FATAL || r == TAG_CLOSE) return static_cast<TagResult>(r);
  }
}

int connection_loop(Session& s, int listener, TagHandler handle) {
  std::vector<char> buf(kRecvMax + 1);
  for (;;) {
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    const int conn = accept4(listener, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
    if (conn < 0) {
      report_error("[accept]");
      return 1;
    }
    // A new connection is checked here, before anything is read from it.
    if (peer_is_own_user(conn) != 0) {
      close_fd_or_socket(conn);
      continue;
    }
    if (serve_connection(s, conn, buf.data(), handle) == TAG_FATAL) return 1;
    close_fd_or_socket(conn);
  }
}
