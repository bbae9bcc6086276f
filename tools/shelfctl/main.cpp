// shelfctl: a command-line client of the shelfd tag protocol, and the tools
// for the bookmarks file.
#include <malloc.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/report.h"
#include "tools/shelfctl/client/exchange.h"
#include "tools/shelfctl/commands.h"
#include "tools/shelfctl/failure.h"

int main(int argc, char** argv) {
  // Small blocks freed go straight back to the heap: an import frees
  // millions of texts, which would otherwise be merged all at once on the
  // next large request, such as the buffer of standard output.
  mallopt(M_MXFAST, 0);
  // The store reports lines it cannot read on the console, as the server
  // does; shelfctl names them with their file and line number instead.
  drop_console_lines();
  const std::vector<std::string> args(argv + 1, argv + argc);
  ShelfEnv env{posix_file_ops(), home_dir(), kServerPort, temp_dir()};
  CommandIo io;
  io.stream = [](std::string_view text) { return std::fwrite(text.data(), 1, text.size(), stdout) == text.size(); };
  int status = run_shelfctl(args, env, io);
  io.pass_on(0);
  if (io.stream_failed) status = kExitFailed;
  if (std::fflush(stdout) != 0) status = command_failed(io, "writing the answer", step_failed("[fflush]"));
  std::fputs(io.err.c_str(), stderr);
  return status;
}
