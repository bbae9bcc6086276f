#pragma once
// Reading attribute values out of a received tag, and quoting values that go
// out. Values are delimited by either quote character; a doubled quote of
// either kind inside a value stands for one.
#include <optional>
#include <string>
#include <string_view>

// The value of attribute `name` in the first `count` bytes of `text` (a NUL
// ends it early), found from the name's first occurrence anywhere; none when
// the name, its "=", an opening quote or the closing quote is missing.
std::optional<std::string> tag_attr(const char* text, int count, const char* name);

// All the server reads of a received tag, read once (a NUL in `text` ends
// it early): whether it holds a ">", and the four attributes the commands
// use, each as tag_attr finds it.
struct TagAttrs {
  bool has_end = false;
  std::optional<std::string> cmd;
  std::optional<std::string> msg;
  std::optional<std::string> url;
  std::optional<std::string> title;
};
TagAttrs read_tag_attrs(std::string_view text);

// `text` with every character of `set` doubled, or none when the text holds
// none of them (the caller then uses the text as it is).
std::optional<std::string> quote_double(std::string_view text, std::string_view set);

// The characters a value's quoting doubles.
inline constexpr std::string_view kQuoteChars = "'\"";
