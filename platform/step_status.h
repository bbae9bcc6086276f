#pragma once
// The outcome of one step of a file operation: success, or the step that
// failed with the errno its call set, or a step refused with a text of its
// own where no call failed. A chain of steps stops at the first failure and
// reports it once, perror-style: "[step]: message\n" on stderr. The step and
// the text are static strings, so a status can be kept and copied freely.
struct StepStatus {
  const char* step = nullptr;  // e.g. "[rename]"; null: success
  int error = 0;               // errno of the failed call
  const char* text = nullptr;  // the message in place of errno's, or null
  bool names_file = false;     // the report puts the file's name before the text

  bool ok() const { return step == nullptr; }
};

// The failure of `step`, with the errno its call has just set.
StepStatus step_failed(const char* step);
// The failure of `step` with the error `err`, for a step whose failure is
// told by a result rather than by errno (a timed-out wait, a kept error).
StepStatus step_error(const char* step, int err);
// The refusal of `step`, told by `text`, when nothing failed.
StepStatus step_refused(const char* step, const char* text);
// The same for a text about the file the report names: "[step]: FILE text".
StepStatus step_refused_file(const char* step, const char* text);
// What went wrong, without the step: the refusal's text or the error's.
const char* step_text(const StepStatus& status);
// `file` is the file the operation worked on, for a text that names it.
void report_step(const StepStatus& status, const char* file = "");
