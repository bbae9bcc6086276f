#pragma once
// The whole of a file, or of standard input, read for import: from a
// regular file, a FIFO, a pipe or a device alike.
#include <cstddef>
#include <optional>
#include <string>

// Larger inputs are refused rather than half read.
inline constexpr size_t kMaxInputBytes = size_t{2} << 30;

// Reads `path` ("-": standard input) into `text`; none on success, else
// the message that tells the user why it could not be read.
std::optional<std::string> read_input(const std::string& path, std::string& text);
