#include "platform/report.h"

#include <cstdio>

void report_error(const char* step) { std::perror(step); }
