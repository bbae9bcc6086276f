#pragma once
// The two arguments shelfd answers without starting: "--help" and
// "--version", each alone. Anything else is ignored, as the browser starts
// the server with no arguments at all.
#include <cstdio>

// The exit status after printing the help or the version to `out` (0, or 1
// when it could not be written); -1 when the server is to start.
int answer_command_line(int argc, char** argv, FILE* out);
