#include "edit/query_scan.h"

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool starts_crlf(const std::string& s, size_t i) {
  if (s.size() - i < 6) return false;
  return s[i + 1] == '0' && (s[i + 2] == 'D' || s[i + 2] == 'd') && s[i + 3] == '%' &&
         s[i + 4] == '0' && (s[i + 5] == 'A' || s[i + 5] == 'a');
}

}  // namespace

void form_decode(std::string& value) {
  size_t w = 0;
  size_t r = 0;
  const size_t n = value.size();
  while (r < n) {
    const char c = value[r];
    char out = c;
    if (c == '+') {
      out = ' ';
      r += 1;
    } else if (c != '%') {
      r += 1;
    } else if (starts_crlf(value, r)) {
      out = '\n';
      r += 6;
    } else if (n - r < 3) {
      // Too short to be an escape: the rest is kept as it stands.
      while (r < n) value[w++] = value[r++];
      break;
    } else {
      const int hi = hex_value(value[r + 1]);
      const int lo = hex_value(value[r + 2]);
      out = (hi < 0 || lo < 0) ? '?' : static_cast<char>(hi * 16 + lo);
      r += 3;
    }
    // A decoded NUL ends the value for every later use.
    if (out == '\0') break;
    value[w++] = out;
  }
  value.resize(w);
}
