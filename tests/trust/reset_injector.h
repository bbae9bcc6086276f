#pragma once
// Resets a TCP connection from the far end just before the server side's
// k-th send call, as a browser that goes away mid-answer does: the far end
// closes with SO_LINGER {1, 0}, the kernel sends a reset, and that send and
// every later one on the connection fail. Sends are counted by wrapping the
// C library's send in this test program.
namespace reset_injector {

// Watches `server_fd`; before its `at`-th send (from 1) resets `peer_fd`,
// which the injector then owns. at = 0 only counts.
void arm(int server_fd, int peer_fd, int at);
// Stops watching; the send calls counted since arm().
int disarm();

}  // namespace reset_injector
