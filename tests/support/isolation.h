#pragma once
// The server's port and marker are fixed, so a program that starts servers
// for testing or measuring first moves into a network namespace with a
// loopback of its own and a mount namespace with a /tmp of its own: then it
// never meets a shelfd the user already runs, in either direction.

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
