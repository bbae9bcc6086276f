#include "platform/socket_owner.h"

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "platform/unique_fd.h"

namespace {
// A socket that its process has closed is reported with inode 0, and once in
// time-wait with uid 0 as well: taking that 0 for root would let anyone in to
// a program run as root. Only a socket still held open has an owner, and one
// not yet accepted: it is established, and carries its listener's uid.
std::optional<uid_t> owner_if_held(unsigned state, uint32_t uid, unsigned long inode) {
  if (inode == 0 && state != TCP_ESTABLISHED) return std::nullopt;
  return static_cast<uid_t>(uid);
}

// The kernel finds a dual-stack socket that connected to the v4-mapped
// address by its IPv4 ends too, and reports it as IPv6 with mapped addresses.
bool same_address(const __be32 reported[4], int family, const in_addr& a) {
  if (family == AF_INET) return reported[0] == a.s_addr;
  return family == AF_INET6 && reported[0] == 0 && reported[1] == 0 && reported[2] == htonl(0xffff) &&
         reported[3] == a.s_addr;
}

bool same_ends(const inet_diag_msg& d, const sockaddr_in& local, const sockaddr_in& remote) {
  return d.id.idiag_sport == local.sin_port && d.id.idiag_dport == remote.sin_port &&
         same_address(d.id.idiag_src, d.idiag_family, local.sin_addr) &&
         same_address(d.id.idiag_dst, d.idiag_family, remote.sin_addr);
}

// A /proc/net/tcp6 address of an IPv4 end: the v4-mapped form, each 32-bit
// word printed as it lies in memory.
void mapped_v6_hex(const in_addr& a, char out[33]) {
  const uint32_t words[4] = {0, 0, htonl(0xffff), a.s_addr};
  for (int i = 0; i < 4; ++i) std::snprintf(out + 8 * i, 9, "%08" PRIX32, words[i]);
}

OwnerAnswer scan_proc_table(const char* path, const char* want_local, const char* want_remote) {
  std::FILE* f = std::fopen(path, "re");
  if (f == nullptr) return {};
  OwnerAnswer answer{true, std::nullopt};
  char line[512];
  char local[64], remote[64];
  unsigned state = 0;
  unsigned long uid = 0, inode = 0;
  // sl local rem st tx:rx tr:when retrnsmt uid timeout inode; the first line
  // holds the column titles and does not parse.
  while (std::fgets(line, sizeof line, f) != nullptr) {
    if (std::sscanf(line, " %*s %63s %63s %x %*s %*s %*s %lu %*s %lu", local, remote, &state, &uid, &inode) != 5)
      continue;
    if (std::strcmp(local, want_local) == 0 && std::strcmp(remote, want_remote) == 0) {
      // A handshake that a listener which defers accept still holds is
      // listed with its listener's uid and no inode.
      answer.owner = state == TCP_SYN_RECV ? std::optional(static_cast<uid_t>(uid))
                                           : owner_if_held(state, static_cast<uint32_t>(uid), inode);
      break;
    }
  }
  std::fclose(f);
  return answer;
}

bool ends_of(int fd, sockaddr_in& self, sockaddr_in& peer) {
  socklen_t self_len = sizeof self, peer_len = sizeof peer;
  return getsockname(fd, reinterpret_cast<sockaddr*>(&self), &self_len) == 0 &&
         getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_len) == 0 && self.sin_family == AF_INET &&
         peer.sin_family == AF_INET;
}
}  // namespace

OwnerAnswer owner_by_sock_diag(const sockaddr_in& local, const sockaddr_in& remote) {
  const UniqueFd nl(socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
  if (!nl.valid()) return {};
  // The kernel answers at once; the bound only guards against a stuck reply.
  const timeval bound{1, 0};
  setsockopt(nl.get(), SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);

  struct {
    nlmsghdr nlh;
    inet_diag_req_v2 req;
  } msg{};
  msg.nlh.nlmsg_len = sizeof msg;
  msg.nlh.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  msg.nlh.nlmsg_flags = NLM_F_REQUEST;  // one exact socket, not a dump
  msg.nlh.nlmsg_seq = 1;
  msg.req.sdiag_family = AF_INET;
  msg.req.sdiag_protocol = IPPROTO_TCP;
  msg.req.idiag_states = ~0u;
  msg.req.id.idiag_sport = local.sin_port;
  msg.req.id.idiag_dport = remote.sin_port;
  msg.req.id.idiag_src[0] = local.sin_addr.s_addr;
  msg.req.id.idiag_dst[0] = remote.sin_addr.s_addr;
  msg.req.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  msg.req.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (sendto(nl.get(), &msg, sizeof msg, 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel) !=
      static_cast<ssize_t>(sizeof msg))
    return {};

  alignas(nlmsghdr) char reply[8192];
  ssize_t n;
  do n = recv(nl.get(), reply, sizeof reply, 0);
  while (n < 0 && errno == EINTR);
  if (n <= 0) return {};
  const size_t got = static_cast<size_t>(n);
  for (size_t at = 0; at + sizeof(nlmsghdr) <= got;) {
    const auto* h = reinterpret_cast<const nlmsghdr*>(reply + at);
    if (h->nlmsg_len < sizeof(nlmsghdr) || at + h->nlmsg_len > got) break;
    at += NLMSG_ALIGN(h->nlmsg_len);
    if (h->nlmsg_seq != msg.nlh.nlmsg_seq) continue;
    // NLMSG_ERROR: no such socket, or no diagnostics for TCP at all; the
    // caller tells the two apart.
    if (h->nlmsg_type != SOCK_DIAG_BY_FAMILY) return {true, std::nullopt};
    if (h->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) return {true, std::nullopt};
    const auto* d = static_cast<const inet_diag_msg*>(NLMSG_DATA(h));
    if (!same_ends(*d, local, remote)) return {true, std::nullopt};
    // A handshake that a listener which defers accept still holds is
    // reported in SYN_RECV without an owner: it is the listener's, found by
    // `local` alone.
    if (d->idiag_state == TCP_SYN_RECV && remote.sin_port != 0) return owner_by_sock_diag(local, sockaddr_in{});
    return {true, owner_if_held(d->idiag_state, d->idiag_uid, d->idiag_inode)};
  }
  return {};
}

OwnerAnswer owner_by_proc_net(const sockaddr_in& local, const sockaddr_in& remote) {
  char want_local[64], want_remote[64];
  std::snprintf(want_local, sizeof want_local, "%08" PRIX32 ":%04X", local.sin_addr.s_addr, ntohs(local.sin_port));
  std::snprintf(want_remote, sizeof want_remote, "%08" PRIX32 ":%04X", remote.sin_addr.s_addr,
                ntohs(remote.sin_port));
  const OwnerAnswer v4 = scan_proc_table("/proc/net/tcp", want_local, want_remote);
  if (v4.owner) return v4;
  // A dual-stack socket that connected to the v4 address is listed here.
  char local6[33], remote6[33];
  mapped_v6_hex(local.sin_addr, local6);
  mapped_v6_hex(remote.sin_addr, remote6);
  std::snprintf(want_local, sizeof want_local, "%s:%04X", local6, ntohs(local.sin_port));
  std::snprintf(want_remote, sizeof want_remote, "%s:%04X", remote6, ntohs(remote.sin_port));
  const OwnerAnswer v6 = scan_proc_table("/proc/net/tcp6", want_local, want_remote);
  return {v4.answered || v6.answered, v6.owner};
}

std::optional<uid_t> other_end_owner(int fd) {
  sockaddr_in self{}, peer{};
  if (!ends_of(fd, self, peer)) return std::nullopt;
  const OwnerAnswer other = owner_by_sock_diag(peer, self);
  if (other.owner) return other.owner;
  // Reading /proc costs a scan of every TCP socket on the machine, which a
  // flood of closed connections makes long: only when netlink cannot see
  // even this end, which is held here, is its "none" not an answer.
  if (other.answered && owner_by_sock_diag(self, peer).owner) return std::nullopt;
  return owner_by_proc_net(peer, self).owner;
}
