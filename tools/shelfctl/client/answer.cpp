#include "tools/shelfctl/client/answer.h"

#include "protocol/send.h"
#include "protocol/tag_codec.h"

namespace {
bool is_quote(char c) { return c == '\'' || c == '"'; }
}  // namespace

std::optional<size_t> tag_length(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '>') return i + 1;
    if (!is_quote(c)) {
      ++i;
      continue;
    }
    // A quoted value: a doubled delimiter inside it belongs to it.
    size_t j = i + 1;
    for (;;) {
      j = text.find(c, j);
      if (j == std::string_view::npos) return std::nullopt;
      if (j + 1 < text.size() && text[j + 1] == c) {
        j += 2;
        continue;
      }
      break;
    }
    i = j + 1;
  }
  return std::nullopt;
}

std::optional<std::string> answer_attr(const std::string& tag, const char* name) {
  return tag_attr(tag.c_str(), static_cast<int>(tag.size()), name);
}

Answer parse_answer(std::string_view received) {
  Answer a;
  const std::string header_start = ">" + std::string(page_header);
  size_t pos = 0;
  while (pos < received.size()) {
    const std::string_view rest = received.substr(pos);
    if (rest.front() != '<') {
      a.fault = "text where a tag should begin";
      return a;
    }
    // The page's URL goes out as it is, quotes and all, so its tag is told
    // by the header that follows it rather than by its quoting.
    const size_t first_end = rest.find('>');
    const std::string head(rest.substr(0, first_end == std::string_view::npos ? rest.size() : first_end));
    const auto cmd = answer_attr(head, "cmd");
    if (cmd && *cmd == "start_send_page") {
      const size_t at = rest.find(header_start);
      if (at == std::string_view::npos) {
        a.fault = "a page started without its \"Content-type: text/html\" header";
        return a;
      }
      a.tags.emplace_back(rest.substr(0, at + 1));
      a.is_page = true;
      a.html = rest.substr(at + header_start.size());
      return a;
    }
    const auto len = tag_length(rest);
    if (!len) {
      a.fault = "a tag without its closing \">\"";
      return a;
    }
    a.tags.emplace_back(rest.substr(0, *len));
    pos += *len;
  }
  return a;
}
