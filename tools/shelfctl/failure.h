#pragma once
// How shelfctl tells of what failed, in one place: one line on standard
// error, "shelfctl: ACTION PATH: WHY", where ACTION is what the command
// could not do ("cannot read"), PATH the status's path and WHY its text or
// its errno's message; each part that is empty is left out. A notice
// ("shelfctl: merge: ...") is such a line with no status.
#include <string>
#include <string_view>

#include "platform/step_status.h"
#include "tools/shelfctl/command_io.h"

std::string shelfctl_line(std::string_view action, const StepStatus& status = {});
// The same words without "shelfctl: " and the line feed, for a step that
// tells of a failure inside its own refusal.
std::string failure_text(std::string_view action, const StepStatus& status);
// Appends shelfctl_line() to io.err; gives kExitFailed.
int command_failed(CommandIo& io, std::string_view action, const StepStatus& status = {});
