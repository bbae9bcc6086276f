#pragma once
// Failures of system calls are reported the way perror does: the step's name
// in brackets, ": ", the system's message for errno, a line feed, on stderr.
// `step` is the bracketed name itself, e.g. "[bind]".
void report_error(const char* step);

// Makes g_print write its text to stdout byte for byte, flushed at once,
// instead of converting it to the locale's character set and marking a text
// that is not UTF-8: a line quoted from a file is shown as the file holds it.
void print_bytes_unconverted();
