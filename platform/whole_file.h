#pragma once
// A whole small file through the file layer, read or written in one go, and
// a folder removed with all it holds. Each step gives its status with the
// path it failed at.
#include <string>
#include <string_view>

#include "platform/file_ops.h"
#include "platform/step_status.h"

// What `path` holds.
StepStatus read_whole_file(FileOps& fs, const std::string& path, std::string& text);
// What is left to read of `fd`, opened as `path`, in place of `text`.
StepStatus read_to_end(FileOps& fs, int fd, const std::string& path, std::string& text);
// `path` holds `text` alone: made (mode 0600) if missing, emptied if not.
StepStatus write_whole_file(FileOps& fs, const std::string& path, std::string_view text);
// `to` holds what `from` holds: made (mode 0600) if missing, emptied if not.
StepStatus copy_whole_file(FileOps& fs, const std::string& from, const std::string& to);
// Removes `path`, a folder, with the files and folders in it; symbolic
// links in it are removed, never followed.
StepStatus remove_tree(FileOps& fs, const std::string& path);
