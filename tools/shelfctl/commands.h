#pragma once
// shelfctl's command line: reads the arguments (without the program name),
// talks to the server on `port`, and leaves what belongs on standard output
// and standard error in `io`. The result is the exit status.
#include <cstdint>
#include <string>
#include <vector>

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;   // no server, reset, cut short, timeout, odd answer
inline constexpr int kExitUsage = 2;
inline constexpr int kExitRefused = 3;  // modify: the server refused the edit

struct CommandIo {
  std::string out;
  std::string err;
};

int run_shelfctl(const std::vector<std::string>& args, uint16_t port, CommandIo& io);
