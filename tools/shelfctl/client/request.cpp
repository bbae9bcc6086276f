/*
 * Builds a request tag and proves it by parsing it again before it may be sent. make_request tries
 * an attribute order, compares each parsed value with the one asked for, and checks the length
 * only once all of them match.
 */
#include "tools/shelfctl/client/request.h"

#include <algorithm>
#include <optional>

#include "protocol/tag_codec.h"

namespace {
constexpr const char* kRequestStep = "[request]";

void append_value(std::string& tag, std::string_view value) {
  // Where quote_double gives no string, the value goes in as it stands; "it's" becomes "it''s".
  const auto quoted = quote_double(value, kQuoteChars);
  tag.append(quoted ? std::string_view(*quoted) : value);
}

bool reads_back(const std::string& tag, std::string_view name, std::string_view value) {
  // The name is copied because tag_attr wants a terminated string, which a string_view does not
  // promise.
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

StepStatus check_length(std::string_view tag) {
  const std::string size = "the tag is " + std::to_string(tag.size()) + " bytes long; ";
  if (tag.size() > kMaxTagBytes)
    return step_refused(kRequestStep, size + "the server takes at most " + std::to_string(kMaxTagBytes) +
                                          " bytes as one tag");
  // A 20000-byte tag whose first ">" is at index 300 is refused; with its first at 19999 it
  // passes. The size test runs first, so size() - 1 cannot wrap on an empty tag.
  if (tag.size() > kMaxReadBytes && tag.find('>') < tag.size() - 1)
    return step_refused(kRequestStep, size + "the server would end a tag longer than " +
                                          std::to_string(kMaxReadBytes) +
                                          " bytes at its first \">\", which comes before the end");
  return {};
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

StepStatus make_request(std::string_view cmd, const std::vector<Attr>& attrs, std::string& tag) {
  std::vector<Attr> order = attrs;
  std::string_view bad;
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::string made = build_tag(cmd, order);
    const auto wrong = misread(made, cmd, order);
    if (!wrong) {
      // Reversing changes neither the size nor whether a value holds ">", so a tag refused for its
      // length is not tried again. `tag` is written only on success.
      StepStatus length = check_length(made);
      if (length.ok()) tag = std::move(made);
      return length;
    }
    // The refusal names the attribute that failed in the caller's own order, not in the reversed
    // one.
    if (attempt == 0) bad = *wrong;
    std::reverse(order.begin(), order.end());
  }
  return step_refused(kRequestStep, "the server would misread the value of '" + std::string(bad) +
                                        "': it takes each attribute from the first place its name occurs in the tag");
}
