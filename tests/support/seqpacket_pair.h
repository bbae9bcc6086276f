#pragma once
// A SOCK_SEQPACKET pair whose far end sees every send call as one record, so
// a test sees exactly how an answer was cut into sends, and whose every send
// from the far end arrives as one read; closing the far end makes the next
// send fail.
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

class SeqpacketPair {
 public:
  SeqpacketPair() { socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fd_); }
  ~SeqpacketPair() {
    for (int fd : fd_)
      if (fd >= 0) close(fd);
  }
  SeqpacketPair(const SeqpacketPair&) = delete;
  SeqpacketPair& operator=(const SeqpacketPair&) = delete;

  // The server's end.
  int server() const { return fd_[0]; }
  // One record from the far end.
  void peer_send(std::string_view piece) const { send(fd_[1], piece.data(), piece.size(), MSG_NOSIGNAL); }
  void close_peer() {
    close(fd_[1]);
    fd_[1] = -1;
  }
  // Every record sent so far, one string per send call.
  std::vector<std::string> records() {
    std::vector<std::string> out;
    std::vector<char> buf(1 << 20);
    for (;;) {
      const ssize_t n = recv(fd_[1], buf.data(), buf.size(), MSG_DONTWAIT);
      if (n <= 0) break;
      out.emplace_back(buf.data(), static_cast<size_t>(n));
    }
    return out;
  }

 private:
  int fd_[2] = {-1, -1};
};
