#pragma once
// Failures of system calls are reported the way perror does: the step's name
// in brackets, ": ", the system's message for errno, a line feed, on stderr.
// `step` is the bracketed name itself, e.g. "[bind]".
void report_error(const char* step);
