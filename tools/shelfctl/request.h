#pragma once
// The one tag a command sends. Values go out in single quotes with every
// quote doubled. A tag is refused when the server would read one of its
// values back differently, or could not take the tag in a single read.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct Attr {
  std::string_view name;
  std::string_view value;
};

// The server hands each read, of at most this many bytes, to its dispatcher
// as one tag; a longer tag would arrive in pieces.
inline constexpr size_t kMaxTagBytes = 16384;

// "<vyr cmd='CMD' NAME='VALUE' ...>" with the attributes in the given order.
std::string build_tag(std::string_view cmd, const std::vector<Attr>& attrs);

// A tag for the command that the server reads back exactly: cmd and every
// attribute. The server takes each attribute from the first place its name
// occurs, so the attributes are tried in the given order and then reversed.
// None, with the reason in `why`, when no order works or the tag is too long.
std::optional<std::string> make_request(std::string_view cmd, const std::vector<Attr>& attrs, std::string& why);
