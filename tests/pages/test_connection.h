#pragma once
// Connections for page tests. A SOCK_SEQPACKET pair keeps every send call as
// one record, so a test sees exactly how a page was cut into sends. Failures
// are made without timing: nobody reads while the page is written, and the
// server end's send buffer decides which sends the kernel takes.
#include <string>
#include <vector>

using Records = std::vector<std::string>;

class TestConnection {
 public:
  // Takes every send of a small page.
  TestConnection();
  ~TestConnection();
  TestConnection(const TestConnection&) = delete;
  TestConnection& operator=(const TestConnection&) = delete;
  TestConnection(TestConnection&& other) noexcept;

  // Sends 0..k-1 succeed and every later one fails, as when the peer read k
  // records and went away. `expected` is what the full page sends; the
  // kernel's charge for each of its records places the failure exactly.
  static TestConnection failing_at(const Records& expected, size_t k);
  // A send of more than `longest` bytes fails on its own; shorter sends
  // still go through. `longest` is at least a few kilobytes.
  static TestConnection refusing_longer_than(size_t longest);

  // The server's end.
  int fd() const { return server_; }
  // Everything that has arrived, one string per send.
  Records records();

 private:
  int server_ = -1;
  int peer_ = -1;
  bool filler_queued_ = false;
};
