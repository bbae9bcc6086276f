/*
 * The caller's RefusalReport carries the rate limit from one refusal to the next, which either
 * prints a line or is only counted for a later line.
 */
#include "server/peer_check.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/socket_owner.h"
#include "platform/step_status.h"

void report_refusal(RefusalReport& r, std::chrono::steady_clock::time_point now) {
  if (r.last_line && now - *r.last_line < std::chrono::seconds(1)) {
    ++r.held_back;
    return;
  }
  if (r.held_back == 0) {
    report_step(step_error("[peer]", EACCES));
  } else {
    // With 11 held back, this refusal makes 12.
    std::fprintf(stderr, "[peer]: %s (%d connections)\n", std::strerror(EACCES), r.held_back + 1);
  }
  r.last_line = now;
  r.held_back = 0;
}

bool peer_is_own_user(int conn, RefusalReport& r) {
  const auto owner = other_end_owner(conn);
  // An owner that could not be determined is refused too.
  if (owner && *owner == geteuid()) return true;
  report_refusal(r, std::chrono::steady_clock::now());
  return false;
}
