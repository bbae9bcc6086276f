#pragma once
// Starting the real server for a benchmark: the program is opened before the
// move to a /tmp of our own (which hides whatever lay under the machine's
// /tmp), then run with a private HOME, and is ready once its marker exists.
#include <sys/types.h>

#include <string>
#include <vector>

struct Program {
  std::string path;
  int fd;  // O_PATH; -1 when it could not be opened
};

Program open_program(const std::string& path);

// Runs `program` with `argv` and HOME set to `home`, its output to `log`.
pid_t spawn(const Program& program, const std::vector<std::string>& argv, const std::string& home,
            const std::string& log);

bool still_running(pid_t pid);

// Waits until nothing listens on the server's port (an end-to-end test may
// be using it), then starts the server and waits for its marker file. The
// port is never connected to before the marker is there. -1, with the
// reason in `why`, when it does not come up.
pid_t start_server(const Program& server, const std::string& home, std::string& why);
