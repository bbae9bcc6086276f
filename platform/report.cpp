#include "platform/report.h"

#include <cstdio>
#include <glib.h>

void report_error(const char* step) { std::perror(step); }

void print_console(std::string_view text) {
  // The precision bounds the read, since a string_view need not end in a null byte.
  g_print("%.*s", static_cast<int>(text.size()), text.data());
}

void print_bytes_unconverted() {
  g_set_print_handler([](const gchar* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
  });
}

void drop_console_lines() {
  g_set_print_handler([](const gchar*) {});
}

std::string home_dir() { return g_get_home_dir(); }

std::string temp_dir() { return g_get_tmp_dir(); }

std::string user_name() { return g_get_user_name(); }
