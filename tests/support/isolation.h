#pragma once
// The server's port and marker are fixed, so a program that starts servers
// for testing or measuring first moves into a network namespace with a
// loopback of its own and a mount namespace with a /tmp of its own: then it
// never meets a shelfd the user already runs, in either direction.
#include <string>
#include <vector>

enum class Isolation {
  OWN,     // this process has its OWN loopback and /tmp
  SHARED,  // no namespaces could be had: the machine's loopback and /tmp
  BROKEN,  // namespaces were made but could not be set up; start nothing
};

// Root makes the namespaces directly, anyone else inside a user namespace
// that maps only their own ids. `keep_dir`, when under /tmp (a build
// directory, say), is still reachable at the same path afterwards. Call it
// while the process has one thread.
Isolation isolate_from_running_servers(const char* keep_dir);

// True when a shelfd seems to run in the namespaces this process is in: its
// marker exists or something holds 127.0.0.1:12345. Never connects.
bool server_seems_to_run();

// A network with a loopback of its own and a /tmp of its own, made beside
// the ones this process is in and held by descriptors, for servers that run
// side by side, each with the port and the marker to itself. This process
// stays where it was; its children enter the world before they exec.
class SideWorld {
 public:
  // Each of `keep_dirs` under /tmp stays reachable at its path in the
  // world's /tmp. Call it while the process has one thread.
  explicit SideWorld(const std::vector<std::string>& keep_dirs);
  ~SideWorld();
  SideWorld(const SideWorld&) = delete;
  SideWorld& operator=(const SideWorld&) = delete;

  // False when the namespaces could not be had; nothing else works then.
  bool made() const { return tmp_ >= 0; }
  // Moves the calling process into the world; only async-signal-safe calls,
  // for a forked child before its exec. Its working directory becomes /.
  bool enter() const;
  // A socket of the world's network, for this process to use; -1 on failure.
  int socket(int domain, int type) const;
  // The world's /tmp as a path this process can reach.
  const std::string& tmp() const { return tmp_path_; }

 private:
  int net_ = -1;
  int mnt_ = -1;
  int tmp_ = -1;
  std::string tmp_path_;
};
