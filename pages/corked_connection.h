#pragma once
// While a page streams, its TCP connection holds back partly filled packets,
// so that the page's many small sends leave as full packets; whatever is
// held goes out when the page ends. Every fragment and row is still a send
// call of its own, and a connection that is not TCP is left as it is.
class CorkedConnection {
 public:
  explicit CorkedConnection(int conn);
  ~CorkedConnection();
  CorkedConnection(const CorkedConnection&) = delete;
  CorkedConnection& operator=(const CorkedConnection&) = delete;

 private:
  int conn_;
  bool corked_;
};
