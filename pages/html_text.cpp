#include "pages/html_text.h"

#include <algorithm>

namespace {
const char* entity_for(char c) {
  switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return "&quot;";
    case '\'': return "&#39;";
    default: return nullptr;
  }
}
}  // namespace

void append_html_escaped(std::string& out, std::string_view text) {
  // Runs without special characters go out in one append: most titles have none.
  size_t run_start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char* entity = entity_for(text[i]);
    if (entity == nullptr) continue;
    out.append(text.data() + run_start, i - run_start);
    out.append(entity);
    run_start = i + 1;
  }
  out.append(text.data() + run_start, text.size() - run_start);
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
