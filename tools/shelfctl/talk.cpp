/*
 * Builds a server call from the environment's port and the optional timeout, whose absence leaves
 * the default timing.
 */
#include "tools/shelfctl/talk.h"

std::optional<ServerCall> server_call(const Args& args, const ShelfEnv& env, std::string_view command,
                                      CommandIo& io) {
  ServerCall call;
  call.port = env.port;
  if (const auto text = args.value(kTimeoutOption.name)) {
    const auto seconds = number_in(*text, 1, 86400);
    if (!seconds) {
      usage_error(io, command, "--timeout needs a whole number of seconds from 1 to 86400");
      return std::nullopt;
    }
    // At most 86400 * 1000 = 86400000, which fits a 32-bit int.
    call.timing.answer_ms = *seconds * 1000;
  }
  return call;
}
