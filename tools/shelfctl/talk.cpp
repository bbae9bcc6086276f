#include "tools/shelfctl/talk.h"

#include <charconv>

std::optional<ServerCall> server_call(const Args& args, const ShelfEnv& env, std::string_view command,
                                      CommandIo& io) {
  ServerCall call;
  call.port = env.port;
  if (const auto text = args.value(kTimeoutOption.name)) {
    int v = 0;
    const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), v);
    if (ec != std::errc() || end != text->data() + text->size() || v <= 0 || v > 86400) {
      usage_error(io, command, "--timeout needs a whole number of seconds from 1 to 86400");
      return std::nullopt;
    }
    call.timing.answer_ms = v * 1000;
  }
  return call;
}
