#pragma once
// Failures of system calls are reported the way perror does: the step's name
// in brackets, ": ", the system's message for errno, a line feed, on stderr.
// `step` is the bracketed name itself, e.g. "[bind]".
#include <string>
#include <string_view>

void report_error(const char* step);

// A line for the console (the program's standard output, or wherever
// send_console_to_stderr() sent it), written byte for byte.
void print_console(std::string_view text);

// Makes console lines go to stdout byte for byte, flushed at once, instead
// of converting them to the locale's character set and marking a text that
// is not UTF-8: a line quoted from a file is shown as the file holds it.
void print_bytes_unconverted();
// Console lines go to stderr instead: a tool's own output must not mix
// with the lines the store prints about a file it reads.
void send_console_to_stderr();

// The user's home directory and login name, as the platform knows them.
std::string home_dir();
std::string user_name();
