#include "pages/html_text.h"

#include <algorithm>

namespace {
// The character reference for each byte that HTML text or a quoted
// attribute could take as markup; none for every other byte.
struct EntityTable {
  const char* of[256] = {};
  constexpr EntityTable() {
    of[static_cast<unsigned char>('&')] = "&amp;";
    of[static_cast<unsigned char>('<')] = "&lt;";
    of[static_cast<unsigned char>('>')] = "&gt;";
    of[static_cast<unsigned char>('"')] = "&quot;";
    of[static_cast<unsigned char>('\'')] = "&#39;";
  }
};
constexpr EntityTable kEntities;
}  // namespace

void append_html_escaped(std::string& out, std::string_view text) {
  // Runs without special characters go out in one append: most titles have none.
  const char* run = text.data();
  const char* const end = run + text.size();
  while (run != end) {
    const char* p = run;
    while (p != end && kEntities.of[static_cast<unsigned char>(*p)] == nullptr) ++p;
    out.append(run, p);
    if (p == end) break;
    out.append(kEntities.of[static_cast<unsigned char>(*p)]);
    run = p + 1;
  }
}

std::string html_escape(std::string_view text) {
  std::string out;
  append_html_escaped(out, text);
  return out;
}

std::string spaces_to_nbsp(std::string_view text) {
  const size_t spaces = static_cast<size_t>(std::count(text.begin(), text.end(), ' '));
  std::string out;
  out.reserve(text.size() + 5 * spaces);
  for (char c : text) {
    if (c == ' ')
      out.append("&nbsp;");
    else
      out.push_back(c);
  }
  return out;
}
