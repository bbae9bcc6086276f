#pragma once
// An export's whole text put where the user named, as the store replaces
// any file (store/replace_durably.h): a regular file, a new one, or the one
// a link ends at, replaced at once, so a reader never sees half an export;
// a FIFO, a device and a /proc path (such as /dev/stdout) written through,
// never replaced; nothing of another user's in a directory others can write.
#include <string>
#include <string_view>

#include "platform/file_ops.h"
#include "platform/step_status.h"

StepStatus write_output(FileOps& fs, const std::string& path, std::string_view text);
