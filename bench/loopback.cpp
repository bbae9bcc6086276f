#include "bench/loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

namespace {
sockaddr_in loopback_addr(uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}
}  // namespace

long fetch_once(uint16_t port, const std::string& request, std::string* copy) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const sockaddr_in a = loopback_addr(port);
  // A short send counts as a failure, and MSG_NOSIGNAL makes a closed peer an error instead of a
  // SIGPIPE that would end the process.
  if (connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 ||
      send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
    close(fd);
    return -1;
  }
  // 256 KiB, allocated once per thread, so later fetches pay nothing for it.
  static thread_local std::vector<char> buf(1 << 18);
  long total = 0;
  for (;;) {
    const ssize_t n = recv(fd, buf.data(), buf.size(), 0);
    if (n < 0) {
      total = -1;
      break;
    }
    if (n == 0) break;
    if (copy) copy->append(buf.data(), static_cast<size_t>(n));
    total += n;
  }
  close(fd);
  return total;
}

int listen_loopback(uint16_t& port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // Port 0 lets the kernel choose; getsockname then reads the choice back into a.
  sockaddr_in a = loopback_addr(0);
  socklen_t len = sizeof a;
  if (bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 || listen(fd, 20) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    close(fd);
    return -1;
  }
  port = ntohs(a.sin_port);
  return fd;
}

bool port_listened_on(uint16_t port) {
  // Lines read "sl local_address rem_address st ...", addresses as hex
  // "ADDR:PORT"; state 0A is LISTEN.
  std::ifstream in("/proc/net/tcp");
  std::string line;
  std::getline(in, line);
  char want[8];
  // Port 12345 gives ":3039", to be compared with the last five characters of the local address.
  std::snprintf(want, sizeof want, ":%04X", port);
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string sl, local, remote, state;
    fields >> sl >> local >> remote >> state;
    if (state == "0A" && local.size() > 5 && local.compare(local.size() - 5, 5, want) == 0) return true;
  }
  return false;
}
