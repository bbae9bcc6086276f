// shelfctl: a command-line client of the shelfd tag protocol.
#include <cstdio>
#include <glib.h>
#include <string>
#include <vector>

#include "tools/shelfctl/commands.h"
#include "tools/shelfctl/exchange.h"

namespace {
// The store reports lines it cannot read through g_print, as the server
// does on its console; here they must not mix with the listing.
void print_to_stderr(const gchar* text) { std::fputs(text, stderr); }
}  // namespace

int main(int argc, char** argv) {
  g_set_print_handler(print_to_stderr);
  const std::vector<std::string> args(argv + 1, argv + argc);
  CommandIo io;
  int status = run_shelfctl(args, kServerPort, io);
  if (!io.out.empty() && std::fwrite(io.out.data(), 1, io.out.size(), stdout) != io.out.size()) status = kExitFailed;
  if (std::fflush(stdout) != 0) {
    std::perror("shelfctl: writing the answer");
    status = kExitFailed;
  }
  std::fputs(io.err.c_str(), stderr);
  return status;
}
