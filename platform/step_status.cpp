#include "platform/step_status.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

StepStatus step_failed(const char* step) { return {step, errno, nullptr}; }

StepStatus step_error(const char* step, int err) { return {step, err, nullptr}; }

StepStatus step_refused(const char* step, const char* text) { return {step, 0, text}; }

StepStatus step_refused_file(const char* step, const char* text) { return {step, 0, text, true}; }

const char* step_text(const StepStatus& status) {
  return status.text != nullptr ? status.text : std::strerror(status.error);
}

void report_step(const StepStatus& status, const char* file) {
  if (status.ok()) return;
  if (status.names_file)
    std::fprintf(stderr, "%s: %s %s\n", status.step, file, status.text);
  else
    std::fprintf(stderr, "%s: %s\n", status.step, step_text(status));
}
