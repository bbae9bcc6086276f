#include "server/signals.h"

#include <csignal>
#include <unistd.h>

#include "server/marker.h"

namespace {
// Runs at any point, possibly inside malloc or stdio, so it only does what is
// async-signal-safe. Stdout is flushed after every line and the socket layer
// needs no shutdown here, so skipping the other exit actions loses nothing.
void quit_on_signal(int sig) {
  const char* path = marker_path();
  if (path != nullptr) unlink(path);
  _exit(sig);
}

// Looks at the disposition first, so an ignored signal is never caught even
// for an instant.
void install_unless_ignored(int sig) {
  struct sigaction old {};
  if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) return;
  struct sigaction sa {};
  sa.sa_handler = quit_on_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(sig, &sa, nullptr);
}
}  // namespace

void install_quit_handlers() {
  install_unless_ignored(SIGINT);
  install_unless_ignored(SIGTERM);
}

void ignore_broken_pipes() { signal(SIGPIPE, SIG_IGN); }
