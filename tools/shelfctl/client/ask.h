#pragma once
// One request to the server as a command makes it: the tag built, the
// exchange, and every way it can fail put in words for the user.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/step_status.h"
#include "tools/shelfctl/client/answer.h"
#include "tools/shelfctl/client/exchange.h"
#include "tools/shelfctl/client/request.h"
#include "tools/shelfctl/command_io.h"

struct ServerCall {
  uint16_t port = kServerPort;
  Timing timing;
};

// How the exchange went; a failed one refused with the words the user reads.
StepStatus exchange_status(const ExchangeResult& r, const ServerCall& call);
// Sends the tag and takes the answer apart; a failed exchange or an answer
// cut short is reported in `io` and gives none.
std::optional<Answer> ask(const std::string& tag, Ending ending, const ServerCall& call, CommandIo& io);
// The tag, or none after reporting why the server would misread it.
std::optional<std::string> request_tag(std::string_view cmd, const std::vector<Attr>& attrs, CommandIo& io);
// An answer of the wrong kind, reported; kExitFailed.
int unexpected(CommandIo& io, const Answer& a);
// Prints the value of attribute `name` of `tag` and gives `status`, or
// reports that the tag has none.
int print_attr(CommandIo& io, const std::string& tag, const char* name, int status);
// What is printed ends with a line feed, also when the server's text does not.
void append_ending_line(CommandIo& io, std::string_view text);
std::string cmd_of(const std::string& tag);
