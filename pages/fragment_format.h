#pragma once
// Filling a format fragment without printf: stored text never reaches a
// format string, and a row is built in the writer's reused string.
#include <initializer_list>
#include <string>
#include <string_view>

// The value for one placeholder: a key, a text written as it stands (already
// HTML), or a stored text that is escaped on the way in.
struct FragmentArg {
  enum Kind { KEY, TEXT, STORED_TEXT };
  Kind kind;
  int key;
  std::string_view text;
};

inline FragmentArg key_arg(int key) { return {FragmentArg::KEY, key, {}}; }
inline FragmentArg text_arg(std::string_view text) { return {FragmentArg::TEXT, 0, text}; }
inline FragmentArg stored_arg(std::string_view text) { return {FragmentArg::STORED_TEXT, 0, text}; }

// Replaces `out` with `format`, where "%%" is one "%" and each "%d" or "%s"
// takes the next argument; a placeholder beyond the arguments writes nothing,
// and a "%" before any other character stands for itself.
void format_fragment(std::string& out, std::string_view format, std::initializer_list<FragmentArg> args);
