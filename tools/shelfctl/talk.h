#pragma once
// What the commands that talk to the server share: the --timeout and
// --hang-up options, and the call they make from the command line.
#include <optional>
#include <string_view>

#include "tools/shelfctl/client/ask.h"
#include "tools/shelfctl/command.h"

inline constexpr Option kTimeoutOption{"--timeout", "SECONDS"};
inline constexpr Option kHangUpOption{"--hang-up", ""};

// The port of `env` and the timing of --timeout; none after a usage error.
std::optional<ServerCall> server_call(const Args& args, const ShelfEnv& env, std::string_view command,
                                      CommandIo& io);
