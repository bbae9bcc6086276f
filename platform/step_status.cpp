#include "platform/step_status.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

StepStatus step_failed(const char* step, std::string path) { return step_error(step, errno, std::move(path)); }

StepStatus step_error(const char* step, int err, std::string path) {
  return {step, err, {}, false, std::move(path)};
}

StepStatus step_refused(const char* step, std::string text, std::string path) {
  return {step, 0, std::move(text), false, std::move(path)};
}

StepStatus step_refused_file(const char* step, std::string text, std::string path) {
  return {step, 0, std::move(text), true, std::move(path)};
}

std::string step_text(const StepStatus& status) {
  return status.text.empty() ? std::strerror(status.error) : status.text;
}

void report_step(const StepStatus& status) {
  if (status.ok()) return;
  if (status.names_file)
    std::fprintf(stderr, "%s: %s %s\n", status.step, status.path.c_str(), status.text.c_str());
  else
    std::fprintf(stderr, "%s: %s\n", status.step, step_text(status).c_str());
}
