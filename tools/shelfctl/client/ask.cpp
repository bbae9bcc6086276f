/*
 * Carries one command's request to the server and turns whatever goes wrong into text for the
 * user. A command builds its tag with request_tag, hands it to ask, and checks the parsed answer
 * itself, using unexpected or print_attr to finish. Both optional-returning functions write the
 * failure to `io` before they give none, so a caller only has to return an exit code.
 */
#include "tools/shelfctl/client/ask.h"

#include "tools/shelfctl/failure.h"

namespace {
constexpr const char* kExchangeStep = "[exchange]";

std::string failure_text(const ExchangeResult& r, const ServerCall& call) {
  const std::string where = "127.0.0.1:" + std::to_string(call.port);
  switch (r.outcome) {
    case Outcome::DONE:
      return "";
    case Outcome::NO_SERVER:
      return "no server listens on " + where + " (is shelfd running?)";
    case Outcome::NOT_OWN_SERVER:
      return "what listens on " + where + " is not your shelfd: " +
             (r.owner ? "it belongs to another user (uid " + std::to_string(*r.owner) + ")"
                      : "its end of the connection has no owner any more (a shelfd of another user closes the "
                        "connection at once)") +
             "; nothing was sent";
    case Outcome::SOCKET_FAILED:
    // This calls another overload, which takes a step name and a StepStatus, so it is no
    // recursion.
    case Outcome::SEND_FAILED:
      // "connect: Connection timed out"
      return failure_text(r.failed.step, r.failed);
    case Outcome::RESET:
      return "the connection was reset before the answer was complete (shelfd resets the connections of other "
             "users)";
    case Outcome::TIMEOUT: {
      // Whole seconds, rounded down: 10000 ms reads "10 seconds", 1500 ms reads "1 second".
      const int seconds = call.timing.answer_ms / 1000;
      return "no complete answer within " + std::to_string(seconds) + (seconds == 1 ? " second" : " seconds") +
             " (the server serves one connection at a time: is another client holding it?)";
    }
    case Outcome::CLOSED_EARLY:
      return "the server closed a connection it keeps open: it has ended, or it refused the connection (shelfd "
             "serves only its own user)";
  }
  return "unknown failure";
}
}  // namespace

// A tag without a cmd gives "", which matches no command name, so callers treat it as an
// unexpected answer.
std::string cmd_of(const std::string& tag) { return answer_attr(tag, "cmd").value_or(""); }

void append_ending_line(CommandIo& io, std::string_view text) {
  io.out += text;
  // Empty text stays empty instead of becoming a blank line.
  if (!text.empty() && !text.ends_with('\n')) io.out += '\n';
}

StepStatus exchange_status(const ExchangeResult& r, const ServerCall& call) {
  if (r.outcome == Outcome::DONE) return {};
  return step_refused(kExchangeStep, failure_text(r, call));
}

std::optional<Answer> ask(const std::string& tag, Ending ending, const ServerCall& call, CommandIo& io) {
  const ExchangeResult r = exchange(call.port, tag, ending, call.timing);
  if (const StepStatus s = exchange_status(r, call); !s.ok()) {
    command_failed(io, "", s);
    return std::nullopt;
  }
  Answer a = parse_answer(r.received);
  // The server can close in the middle of a tag, so a DONE exchange may still hold a broken
  // answer. An answer with no tags at all has no fault and is passed on; the caller decides
  // whether silence is acceptable.
  if (!a.fault.empty()) {
    command_failed(io, "the answer was cut short: " + a.fault);
    return std::nullopt;
  }
  return a;
}

std::optional<std::string> request_tag(std::string_view cmd, const std::vector<Attr>& attrs, CommandIo& io) {
  std::string tag;
  if (const StepStatus s = make_request(cmd, attrs, tag); !s.ok()) {
    command_failed(io, "cannot send this request", s);
    return std::nullopt;
  }
  return tag;
}

int unexpected(CommandIo& io, const Answer& a) {
  // Must come before the use of front(), which is undefined on an empty vector.
  if (a.tags.empty()) {
    return command_failed(io,
                          "the server closed the connection without an answer: it has ended, or it refused the "
                          "connection (shelfd serves only its own user)");
  }
  return command_failed(io, "unexpected answer: " + a.tags.front());
}

// The caller chooses `status` because a message can be printed properly and still report a
// refusal, as in the add command.
int print_attr(CommandIo& io, const std::string& tag, const char* name, int status) {
  const auto value = answer_attr(tag, name);
  if (!value) return command_failed(io, std::string("the answer has no ") + name + ": " + tag);
  io.out += *value + "\n";
  return status;
}
