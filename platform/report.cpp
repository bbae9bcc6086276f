#include "platform/report.h"

#include <cstdio>
#include <glib.h>

void report_error(const char* step) { std::perror(step); }

void print_bytes_unconverted() {
  g_set_print_handler([](const gchar* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
  });
}
