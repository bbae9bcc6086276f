#pragma once
// Failures of system calls are reported the way perror does: the step's name
// in brackets, ": ", the system's message for errno, a line feed, on stderr.
// `step` is the bracketed name itself, e.g. "[bind]".
#include <string>
#include <string_view>

void report_error(const char* step);

// A line for the console (the program's standard output, unless
// drop_console_lines() was called), written byte for byte.
void print_console(std::string_view text);

// Makes console lines go to stdout byte for byte, flushed at once, instead
// of converting them to the locale's character set and marking a text that
// is not UTF-8: a line quoted from a file is shown as the file holds it.
void print_bytes_unconverted();
// Console lines are dropped, for a tool that tells of the lines the store
// could not read in words of its own.
void drop_console_lines();

// The user's home directory and login name, as the platform knows them.
std::string home_dir();
std::string user_name();
// Where temporary files go: $TMPDIR, or the system's folder for them.
std::string temp_dir();
