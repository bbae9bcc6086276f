#include "server/listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include "platform/report.h"
#include "platform/unique_fd.h"

int open_listener(uint16_t port) {
  UniqueFd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP));
  if (!fd.valid()) {
    report_error("[socket]");
    return -1;
  }
  // The server closes every finished connection first, so the TIME_WAIT is
  // on its side of the port; without this a restart fails for a minute.
  // A second server while one listens is still refused at bind.
  const int on = 1;
  setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    report_error("[bind]");
    return -1;
  }
  // A connection that is reset before it says anything then never takes a
  // place in the accept queue, so another user's flood of them cannot fill
  // it before the owner's next connection. A kernel without the option
  // accepts at once, as before.
  const int defer_seconds = static_cast<int>(kDeferAccept.count());
  setsockopt(fd.get(), IPPROTO_TCP, TCP_DEFER_ACCEPT, &defer_seconds, sizeof defer_seconds);
  if (listen(fd.get(), kListenBacklog) != 0) {
    report_error("[listen]");
    return -1;
  }
  return fd.release();
}
