// shelfctl: a command-line client of the shelfd tag protocol.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/shelfctl/commands.h"
#include "tools/shelfctl/exchange.h"

int main(int argc, char** argv) {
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
