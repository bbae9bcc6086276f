#pragma once
// What a command leaves for standard output and standard error, and the
// exit statuses every command shares. A command with a long output hands it
// on as it goes; what it has not handed on stays in `out` for main.
#include <functional>
#include <string>
#include <string_view>

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;   // no server, reset, cut short, timeout, odd answer, a file
inline constexpr int kExitUsage = 2;
inline constexpr int kExitRefused = 3;  // modify: the server refused the edit; add: it could not save

struct CommandIo {
  std::string out;
  std::string err;
  // Where main lets `out` go while the command runs; false once the
  // output could not be written. Without it (as in the tests) everything
  // stays in `out`.
  std::function<bool(std::string_view)> stream;
  bool stream_failed = false;

  // Hands `out` to the stream once it holds `at_least` bytes.
  void pass_on(size_t at_least = size_t{1} << 16) {
    if (!stream || out.size() < at_least) return;
    if (!stream_failed && !stream(out)) stream_failed = true;
    out.clear();
  }
};
