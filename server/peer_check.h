#pragma once
// Every local account can reach the loopback port, so a connection is served
// only when the kernel says its other end belongs to the server's own user.
// Owners are looked up by the exact pair of TCP endpoints, over netlink socket
// diagnostics first and /proc/net/tcp and tcp6 where that is unavailable.
#include <netinet/in.h>
#include <sys/types.h>

#include <optional>

// The uid owning the socket bound to `peer` and connected to `self`, or none
// when no socket that a process still holds open has that pair: a peer that
// already closed its socket has no owner any more.
std::optional<uid_t> owner_by_sock_diag(const sockaddr_in& peer, const sockaddr_in& self);
std::optional<uid_t> owner_by_proc_net(const sockaddr_in& peer, const sockaddr_in& self);

// The owner of the other end of the accepted TCP connection `conn`, or none.
std::optional<uid_t> peer_uid(int conn);

// 0 when the peer of `conn` is the server's own user (geteuid); otherwise
// reports "[peer]" with EACCES and returns 1, reading nothing from `conn`.
int peer_is_own_user(int conn);
