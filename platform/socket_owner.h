#pragma once
// Who holds the other end of a loopback TCP connection, as the kernel's
// socket tables say: every local account can reach a loopback port, so the
// server asks this of each client, and the client of the server. Sockets are
// looked up by the exact pair of their ends, over netlink socket diagnostics,
// and in /proc/net/tcp and tcp6 only where netlink cannot be asked.
#include <netinet/in.h>
#include <sys/types.h>

#include <optional>

// What one table said of the socket bound to `local` and connected to
// `remote`. A socket that its process has closed has no owner any more; one
// still waiting in its listener's queue has the listener's.
struct OwnerAnswer {
  bool answered = false;       // false: the table could not be asked
  std::optional<uid_t> owner;  // none: no socket with that pair has an owner
};

OwnerAnswer owner_by_sock_diag(const sockaddr_in& local, const sockaddr_in& remote);
OwnerAnswer owner_by_proc_net(const sockaddr_in& local, const sockaddr_in& remote);

// The owner of the other end of the connected IPv4 TCP socket `fd`, or none.
// Netlink's answer stands, unless it cannot see `fd`'s own end either: then
// /proc is read.
std::optional<uid_t> other_end_owner(int fd);
