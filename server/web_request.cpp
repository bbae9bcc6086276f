/*
 * Classifies a text by its opening bytes alone and keeps no state, so it can be asked again as
 * more bytes arrive.
 */
#include "server/web_request.h"

#include <string_view>

namespace {
// Every method a browser sends, and the preface of HTTP/2 ("PRI * ...").
constexpr std::string_view kMethods[] = {"GET",     "HEAD",    "POST",  "PUT",   "DELETE",
                                         "CONNECT", "OPTIONS", "TRACE", "PATCH", "PRI"};
constexpr char kTlsHandshake = 0x16;
constexpr unsigned char kLastControlByte = 0x1f;
}  // namespace

bool is_web_request(const char* text, size_t count, bool first_text) {
  const std::string_view t(text, count);
  if (!t.empty() && t[0] == kTlsHandshake) return true;
  // Without the cast, bytes from 0x80 up would compare as negative where char is signed, and
  // match.
  if (first_text && !t.empty() && static_cast<unsigned char>(t[0]) <= kLastControlByte) return true;
  // "GET" alone does not match until its space arrives.
  for (const std::string_view m : kMethods)
    if (t.size() > m.size() && t.substr(0, m.size()) == m && t[m.size()] == ' ') return true;
  return false;
}
