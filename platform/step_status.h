#pragma once
// The outcome of one step of a file operation: success, or the step that
// failed with the errno its call set, or a step refused with a text of its
// own where no call failed; with the path the step worked on where one
// belongs. A chain of steps stops at the first failure and reports it once:
// the server perror-style, "[step]: message\n" on stderr; shelfctl in its
// own words. The step is a static string; a status is a plain value.
#include <string>

struct StepStatus {
  const char* step = nullptr;  // e.g. "[rename]"; null: success
  int error = 0;               // errno of the failed call
  std::string text{};          // the message in place of errno's, or empty
  bool names_file = false;     // the report puts the path before the text
  std::string path{};          // the file (or place) the failed step was at, or empty

  bool ok() const { return step == nullptr; }
};

// The failure of `step`, with the errno its call has just set.
StepStatus step_failed(const char* step, std::string path = {});
// The failure of `step` with the error `err`, for a step whose failure is
// told by a result rather than by errno (a timed-out wait, a kept error).
StepStatus step_error(const char* step, int err, std::string path = {});
// The refusal of `step`, told by `text`, when nothing failed.
StepStatus step_refused(const char* step, std::string text, std::string path = {});
// The same for a text about the file at `path`: "[step]: PATH text".
StepStatus step_refused_file(const char* step, std::string text, std::string path);
// What went wrong, without the step or the path: the text, or errno's message.
std::string step_text(const StepStatus& status);
void report_step(const StepStatus& status);
