#include "server/peer_check.h"

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "platform/report.h"

namespace {
// A socket that its process has closed is reported with inode 0, and once in
// time-wait with uid 0 as well: taking that 0 for root would let anyone in
// to a server run as root. Only a socket still held open has an owner.
std::optional<uid_t> owner_if_held(uint32_t uid, unsigned long inode) {
  if (inode == 0) return std::nullopt;
  return static_cast<uid_t>(uid);
}

// The kernel finds a dual-stack socket that connected to the v4-mapped
// address by its IPv4 ends too, and reports it as IPv6 with mapped addresses.
bool same_address(const __be32 reported[4], int family, const in_addr& a) {
  if (family == AF_INET) return reported[0] == a.s_addr;
  return family == AF_INET6 && reported[0] == 0 && reported[1] == 0 && reported[2] == htonl(0xffff) &&
         reported[3] == a.s_addr;
}

bool same_ends(const inet_diag_msg& d, const sockaddr_in& peer, const sockaddr_in& self) {
  return d.id.idiag_sport == peer.sin_port && d.id.idiag_dport == self.sin_port &&
         same_address(d.id.idiag_src, d.idiag_family, peer.sin_addr) &&
         same_address(d.id.idiag_dst, d.idiag_family, self.sin_addr);
}

// Closes the descriptor on every way out of the lookup.
struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

// A /proc/net/tcp6 address of an IPv4 peer: the v4-mapped form, each 32-bit
// word printed as it lies in memory.
void mapped_v6_hex(const in_addr& a, char out[33]) {
  const uint32_t words[4] = {0, 0, htonl(0xffff), a.s_addr};
  for (int i = 0; i < 4; ++i) std::snprintf(out + 8 * i, 9, "%08" PRIX32, words[i]);
}

std::optional<uid_t> scan_proc_table(const char* path, const char* want_local, const char* want_remote) {
  std::FILE* f = std::fopen(path, "re");
  if (f == nullptr) return std::nullopt;
  std::optional<uid_t> owner;
  char line[512];
  char local[64], remote[64];
  unsigned long uid = 0, inode = 0;
  // sl local rem st tx:rx tr:when retrnsmt uid timeout inode; the first line
  // holds the column titles and does not parse.
  while (std::fgets(line, sizeof line, f) != nullptr) {
    if (std::sscanf(line, " %*s %63s %63s %*s %*s %*s %*s %lu %*s %lu", local, remote, &uid, &inode) != 4)
      continue;
    if (std::strcmp(local, want_local) == 0 && std::strcmp(remote, want_remote) == 0) {
      owner = owner_if_held(static_cast<uint32_t>(uid), inode);
      break;
    }
  }
  std::fclose(f);
  return owner;
}
}  // namespace

std::optional<uid_t> owner_by_sock_diag(const sockaddr_in& peer, const sockaddr_in& self) {
  Fd nl{socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG)};
  if (nl.fd < 0) return std::nullopt;
  // The kernel answers at once; the bound only guards against a stuck reply.
  const timeval bound{1, 0};
  setsockopt(nl.fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);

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
  msg.req.id.idiag_sport = peer.sin_port;
  msg.req.id.idiag_dport = self.sin_port;
  msg.req.id.idiag_src[0] = peer.sin_addr.s_addr;
  msg.req.id.idiag_dst[0] = self.sin_addr.s_addr;
  msg.req.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  msg.req.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (sendto(nl.fd, &msg, sizeof msg, 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel) !=
      static_cast<ssize_t>(sizeof msg))
    return std::nullopt;

  alignas(nlmsghdr) char reply[8192];
  ssize_t n;
  do n = recv(nl.fd, reply, sizeof reply, 0);
  while (n < 0 && errno == EINTR);
  if (n <= 0) return std::nullopt;
  int left = static_cast<int>(n);
  for (auto* h = reinterpret_cast<nlmsghdr*>(reply); NLMSG_OK(h, left); h = NLMSG_NEXT(h, left)) {
    if (h->nlmsg_seq != msg.nlh.nlmsg_seq) continue;
    if (h->nlmsg_type != SOCK_DIAG_BY_FAMILY) return std::nullopt;  // NLMSG_ERROR: no such socket
    if (h->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) return std::nullopt;
    const auto* d = static_cast<const inet_diag_msg*>(NLMSG_DATA(h));
    if (!same_ends(*d, peer, self)) return std::nullopt;
    return owner_if_held(d->idiag_uid, d->idiag_inode);
  }
  return std::nullopt;
}

std::optional<uid_t> owner_by_proc_net(const sockaddr_in& peer, const sockaddr_in& self) {
  // Seen from the peer's socket: its local address is our remote one.
  char local[64], remote[64];
  std::snprintf(local, sizeof local, "%08" PRIX32 ":%04X", peer.sin_addr.s_addr, ntohs(peer.sin_port));
  std::snprintf(remote, sizeof remote, "%08" PRIX32 ":%04X", self.sin_addr.s_addr, ntohs(self.sin_port));
  if (auto owner = scan_proc_table("/proc/net/tcp", local, remote)) return owner;
  // A dual-stack socket that connected to the v4 address is listed here.
  char peer6[33], self6[33];
  mapped_v6_hex(peer.sin_addr, peer6);
  mapped_v6_hex(self.sin_addr, self6);
  std::snprintf(local, sizeof local, "%s:%04X", peer6, ntohs(peer.sin_port));
  std::snprintf(remote, sizeof remote, "%s:%04X", self6, ntohs(self.sin_port));
  return scan_proc_table("/proc/net/tcp6", local, remote);
}

std::optional<uid_t> peer_uid(int conn) {
  sockaddr_in self{}, peer{};
  socklen_t self_len = sizeof self, peer_len = sizeof peer;
  if (getsockname(conn, reinterpret_cast<sockaddr*>(&self), &self_len) != 0 ||
      getpeername(conn, reinterpret_cast<sockaddr*>(&peer), &peer_len) != 0)
    return std::nullopt;
  if (self.sin_family != AF_INET || peer.sin_family != AF_INET) return std::nullopt;
  if (auto owner = owner_by_sock_diag(peer, self)) return owner;
  return owner_by_proc_net(peer, self);
}

int peer_is_own_user(int conn) {
  const auto owner = peer_uid(conn);
  if (owner && *owner == geteuid()) return 0;
  errno = EACCES;
  report_error("[peer]");
  return 1;
}
