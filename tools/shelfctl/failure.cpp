/*
 * Builds one message from an action, a path and a reason; the shelfctl line wraps it, and the last
 * function appends that line to the caller's errors.
 */
#include "tools/shelfctl/failure.h"

#include <cstring>

std::string failure_text(std::string_view action, const StepStatus& status) {
  std::string text(action);
  if (!status.path.empty()) text += (text.empty() ? "" : " ") + status.path;
  std::string why;
  // The status's own text wins over the errno message; a good status gives no reason.
  if (!status.ok()) why = status.text.empty() && status.error != 0 ? std::strerror(status.error) : status.text;
  if (!why.empty()) text += (text.empty() ? "" : ": ") + why;
  return text;
}

std::string shelfctl_line(std::string_view action, const StepStatus& status) {
  return "shelfctl: " + failure_text(action, status) + "\n";
}

int command_failed(CommandIo& io, std::string_view action, const StepStatus& status) {
  io.err += shelfctl_line(action, status);
  return kExitFailed;
}
