#include "tools/shelfctl/failure.h"

#include <cstring>

std::string shelfctl_line(std::string_view action, const StepStatus& status) {
  std::string head(action);
  if (!status.path.empty()) head += (head.empty() ? "" : " ") + status.path;
  std::string why;
  if (!status.ok()) why = status.text.empty() && status.error != 0 ? std::strerror(status.error) : status.text;
  if (!why.empty()) head += (head.empty() ? "" : ": ") + why;
  return "shelfctl: " + head + "\n";
}

int command_failed(CommandIo& io, std::string_view action, const StepStatus& status) {
  io.err += shelfctl_line(action, status);
  return kExitFailed;
}
