#pragma once
// What a command leaves for standard output and standard error, and the
// exit statuses every command shares.
#include <string>

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;   // no server, reset, cut short, timeout, odd answer, a file
inline constexpr int kExitUsage = 2;
inline constexpr int kExitRefused = 3;  // modify: the server refused the edit; add: it could not save

struct CommandIo {
  std::string out;
  std::string err;
};
