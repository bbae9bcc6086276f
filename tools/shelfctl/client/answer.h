#pragma once
// Taking apart what the server sent on a connection before closing it: a run
// of tags, the last of which may start a page (its tag, the content header,
// then HTML up to the end of the connection). A tag ends at the first ">"
// outside a quoted value; a page's tag ends right before its header.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct Answer {
  std::vector<std::string> tags;  // every tag, the page's own included
  bool is_page = false;
  std::string html;   // the page after its header
  std::string fault;  // why the answer is incomplete; empty when it is whole
};

Answer parse_answer(std::string_view received);

// The length of the tag at the start of `text` up to and including its
// closing ">", or none while the tag is unfinished.
std::optional<size_t> tag_length(std::string_view text);

// The value of an attribute of a received tag, read the way the server reads
// the tags it gets.
std::optional<std::string> answer_attr(const std::string& tag, const char* name);
