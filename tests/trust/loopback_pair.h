#pragma once
// A real loopback TCP connection made inside the test: the server's end, as
// accept gives it, and the client's end.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

class LoopbackPair {
 public:
  LoopbackPair() {
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(listener, 1);
    getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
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
