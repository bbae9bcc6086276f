// shelfctl: a command-line client of the shelfd tag protocol, and the tools
// for the bookmarks file.
#include <mimalloc.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/report.h"
#include "tools/shelfctl/client/exchange.h"
#include "tools/shelfctl/commands.h"
#include "tools/shelfctl/failure.h"

namespace {
// A file of bookmarks is hundreds of thousands of small texts: on large
// pages the kernel is asked for their memory a few dozen times, not once
// for every 4 KB. What a step frees goes back at once, or it would count
// again in the peak of the step after it (an import of 1M peaked at 3.8
// times its file instead of 3.2). The choices are made before the
// libraries' initializers run, since the heap's first allocation decides
// the pages of its first 32 MiB.
void heap_on_large_pages(int, char**, char**) {
  mi_option_enable(mi_option_large_os_pages);
  mi_option_set(mi_option_decommit_delay, 0);
}
[[gnu::section(".preinit_array"), gnu::used]] void (*const kHeapOnLargePages)(int, char**, char**) =
    heap_on_large_pages;
}  // namespace

int main(int argc, char** argv) {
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
