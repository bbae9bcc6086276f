#pragma once
// A real loopback TCP connection made inside the test: the server's end, as
// accept gives it, and the client's end.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// A listening socket on 127.0.0.1 at a port the kernel picks, or -1;
// `bound` is set to its address.
inline int loopback_listener(sockaddr_in& bound) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  bound = sockaddr_in{};
  bound.sin_family = AF_INET;
  bound.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof bound;
  if (bind(listener, reinterpret_cast<sockaddr*>(&bound), sizeof bound) != 0 || listen(listener, 1) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&bound), &len) != 0) {
    close(listener);
    return -1;
  }
  return listener;
}

class LoopbackPair {
 public:
  LoopbackPair() {
    sockaddr_in addr;
    const int listener = loopback_listener(addr);
    client_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    connect(client_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    server_ = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    close(listener);
  }
  ~LoopbackPair() {
    for (int fd : {client_, server_})
      if (fd >= 0) close(fd);
  }
  LoopbackPair(const LoopbackPair&) = delete;
  LoopbackPair& operator=(const LoopbackPair&) = delete;

  int server() const { return server_; }
  void close_client() {
    close(client_);
    client_ = -1;
  }
  // Hands the client's end over to a caller that closes it itself.
  int release_client() {
    const int fd = client_;
    client_ = -1;
    return fd;
  }
  // The server side's own address and its peer's.
  sockaddr_in self() const { return name(getsockname); }
  sockaddr_in peer() const { return name(getpeername); }

 private:
  sockaddr_in name(int (*get)(int, sockaddr*, socklen_t*)) const {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    get(server_, reinterpret_cast<sockaddr*>(&a), &len);
    return a;
  }
  int client_ = -1;
  int server_ = -1;
};
