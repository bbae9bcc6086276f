#include "tools/shelfctl/client/request.h"

#include <algorithm>

#include "protocol/tag_codec.h"

namespace {
void append_value(std::string& tag, std::string_view value) {
  const auto quoted = quote_double(value, kQuoteChars);
  tag.append(quoted ? std::string_view(*quoted) : value);
}

bool reads_back(const std::string& tag, std::string_view name, std::string_view value) {
  const auto got = tag_attr(tag.c_str(), static_cast<int>(tag.size()), std::string(name).c_str());
  return got && *got == value;
}

// The first attribute the server would misread, or none.
std::optional<std::string_view> misread(const std::string& tag, std::string_view cmd, const std::vector<Attr>& attrs) {
  if (!reads_back(tag, "cmd", cmd)) return "cmd";
  for (const Attr& a : attrs) {
    if (!reads_back(tag, a.name, a.value)) return a.name;
  }
  return std::nullopt;
}
}  // namespace

std::optional<std::string> too_long(std::string_view tag) {
  const std::string size = "the tag is " + std::to_string(tag.size()) + " bytes long; ";
  if (tag.size() > kMaxTagBytes)
    return size + "the server takes at most " + std::to_string(kMaxTagBytes) + " bytes as one tag";
  if (tag.size() > kMaxReadBytes && tag.find('>') < tag.size() - 1)
    return size + "the server would end a tag longer than " + std::to_string(kMaxReadBytes) +
           " bytes at its first \">\", which comes before the end";
  return std::nullopt;
}

std::string build_tag(std::string_view cmd, const std::vector<Attr>& attrs) {
  std::string tag = "<vyr cmd='";
  append_value(tag, cmd);
  tag += '\'';
  for (const Attr& a : attrs) {
    tag.append(" ").append(a.name).append("='");
    append_value(tag, a.value);
    tag += '\'';
  }
  tag += '>';
  return tag;
}

std::optional<std::string> make_request(std::string_view cmd, const std::vector<Attr>& attrs, std::string& why) {
  std::vector<Attr> order = attrs;
  std::string_view bad;
  for (int attempt = 0; attempt < 2; ++attempt) {
    const std::string tag = build_tag(cmd, order);
    const auto wrong = misread(tag, cmd, order);
    if (!wrong) {
      if (auto reason = too_long(tag)) {
        why = std::move(*reason);
        return std::nullopt;
      }
      return tag;
    }
    if (attempt == 0) bad = *wrong;
    std::reverse(order.begin(), order.end());
  }
  why = "the server would misread the value of '" + std::string(bad) +
        "': it takes each attribute from the first place its name occurs in the tag";
  return std::nullopt;
}
