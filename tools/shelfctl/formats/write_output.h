#pragma once
// An export's whole text put where the user named: a regular file (or one
// that is not there yet) is replaced at once by a new file renamed over it,
// so a reader never sees half an export; a symbolic link is followed and
// its target replaced, the link kept; a FIFO, a device and anything under
// /dev or /proc (such as /dev/stdout) is written through, never replaced.
#include <optional>
#include <string>
#include <string_view>

// None on success, else the message that tells the user what failed.
std::optional<std::string> write_output(const std::string& path, std::string_view text);
