#pragma once
// Filling a format fragment without printf: stored text never reaches a
// format string. A fragment is cut at its placeholders once, and each row is
// written straight into the room its writer gives it.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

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

// A format fragment in which "%%" is one "%" and each "%d" or "%s" takes the
// next argument; a placeholder beyond the arguments writes nothing, and a
// "%" before any other character stands for itself.
class SplitFragment {
 public:
  explicit SplitFragment(std::string_view format);
  // The room that a row of these arguments needs.
  size_t bound(std::initializer_list<FragmentArg> args) const;
  // Writes the row at `out`, which has room for bound(args) bytes, and
  // returns its end. Bytes past the end may be overwritten.
  char* put(char* out, std::initializer_list<FragmentArg> args) const;

 private:
  struct Literal {
    uint32_t offset;
    uint32_t size;
  };
  // The literals one after another, each padded to whole 16-byte blocks, so
  // that a literal is copied in blocks; literals_[i] comes before
  // placeholder i and the last one ends the row.
  std::string text_;
  std::vector<Literal> literals_;
  size_t literal_bytes_ = 0;
};

// Replaces `out` with the row that `format` and `args` make.
void format_fragment(std::string& out, std::string_view format, std::initializer_list<FragmentArg> args);
