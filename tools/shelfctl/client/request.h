#pragma once
// The one tag a command sends. Values go out in single quotes with every
// quote doubled. A tag is refused when the server would read one of its
// values back differently, or could not take the tag whole.
#include <string>
#include <string_view>
#include <vector>

#include "platform/step_status.h"

struct Attr {
  std::string_view name;
  std::string_view value;
};

// The server takes one read, of at most kMaxReadBytes, as one tag when it
// holds a ">"; a text without one is joined with the reads that follow, up
// to kMaxTagBytes. So a tag longer than one read must hold no ">" before its
// end, or the server would end it there.
inline constexpr size_t kMaxReadBytes = 16384;
inline constexpr size_t kMaxTagBytes = size_t{4} << 20;

// Refused, saying why, when the server could not take `tag` whole.
StepStatus check_length(std::string_view tag);

// "<vyr cmd='CMD' NAME='VALUE' ...>" with the attributes in the given order.
std::string build_tag(std::string_view cmd, const std::vector<Attr>& attrs);

// A tag for the command that the server reads back exactly: cmd and every
// attribute. The server takes each attribute from the first place its name
// occurs, so the attributes are tried in the given order and then reversed.
// Refused, saying why, when no order works or the tag is too long.
StepStatus make_request(std::string_view cmd, const std::vector<Attr>& attrs, std::string& tag);
