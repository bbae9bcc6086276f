/*
 * Runs the closing, sending, reporting and printing functions against real kernel descriptors and
 * captured output. The tests share no fixture but touch state of the whole process, namely errno,
 * the SIGPIPE disposition and GLib's print handler, so those that depend on it set it first.
 */
#include "platform/socket_layer.h"

#include <gtest/gtest.h>
#include <cerrno>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <glib.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/report.h"
#include "tests/support/seqpacket_pair.h"

namespace {

TEST(CloseFdOrSocket, ClosesFilesAndSockets) {
  const int file = open("/dev/null", O_RDONLY);
  ASSERT_GE(file, 0);
  EXPECT_EQ(close_fd_or_socket(file), 0);
  EXPECT_EQ(fcntl(file, F_GETFD), -1);

  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  EXPECT_EQ(close_fd_or_socket(sv[0]), 0);
  EXPECT_EQ(fcntl(sv[0], F_GETFD), -1);
  // The peer sees the end of the connection.
  char c;
  EXPECT_EQ(recv(sv[1], &c, 1, 0), 0);
  close(sv[1]);
}

TEST(CloseFdOrSocket, NotADescriptorFailsWithEbadf) {
  const int fd = open("/dev/null", O_RDONLY);
  ASSERT_GE(fd, 0);
  // The number names nothing once closed, but the next open could reuse it, so nothing may be
  // opened between here and the call.
  close(fd);
  errno = 0;
  EXPECT_EQ(close_fd_or_socket(fd), -1);
  EXPECT_EQ(errno, EBADF);
}

TEST(SocketSend, VanishedPeerIsAFailedSendNotADeadProcess) {
  // The default disposition of SIGPIPE would end this test program.
  signal(SIGPIPE, SIG_DFL);
  SeqpacketPair pair;
  pair.close_peer();
  errno = 0;
  EXPECT_EQ(socket_send(pair.server(), "x", 1), -1);
  EXPECT_EQ(errno, EPIPE);
}

TEST(ReportError, WritesOnePerrorLine) {
  errno = ECONNRESET;
  testing::internal::CaptureStderr();
  report_error("[recv]");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string("[recv]: ") + strerror(ECONNRESET) + "\n");
}

TEST(PrintBytesUnconverted, GPrintWritesTheBytesThemselves) {
  print_bytes_unconverted();
  testing::internal::CaptureStdout();
  // A lone \xff is never valid UTF-8, so the output matches only if no character conversion
  // touches the text.
  g_print("Syntax error in bookmarks file:\n %s", "caf\xc3\xa9 \xff\n");
  const std::string got = testing::internal::GetCapturedStdout();
  // Null brings back GLib's default print handler for later tests in this process.
  g_set_print_handler(nullptr);
  EXPECT_EQ(got, "Syntax error in bookmarks file:\n caf\xc3\xa9 \xff\n");
}

}  // namespace
