#pragma once
// Every local account can reach the loopback port, so a connection is served
// only when the kernel says its other end belongs to the server's own user
// (platform/socket_owner.h). Refusals are reported at most once a second, so
// that another user who connects and closes in a loop fills no log.
#include <sys/types.h>

#include <chrono>
#include <optional>

// The refusals reported so far. A "[peer]" line stands for its own refusal
// and for those held back in the second before it, and gives their number
// when there were any: "[peer]: Permission denied (12 connections)".
struct RefusalReport {
  std::optional<std::chrono::steady_clock::time_point> last_line;
  int held_back = 0;
};
void report_refusal(RefusalReport& r, std::chrono::steady_clock::time_point now);

// True when the peer of `conn` is the server's own user (geteuid); otherwise
// reports the refusal and gives false, reading nothing from `conn`.
bool peer_is_own_user(int conn, RefusalReport& r);
