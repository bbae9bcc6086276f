#pragma once
// A program run by a benchmark in a process of its own, its output thrown
// away: how it exited, and its wall time, CPU time and peak memory.
#include <string>
#include <vector>

struct ChildRun {
  int status = -1;  // the exit status; -1 when it could not run or was killed
  double wall = 0;  // seconds
  double cpu = 0;   // seconds, user and system
  long long peak = -1;  // bytes
};

// `argv` run with HOME set to `home` when one is given. The peak is the
// child's own as long as the caller is small: a child forked from a large
// process starts with that process's pages.
ChildRun run_child(const std::vector<std::string>& argv, const std::string& home = "");
