#pragma once
// Filling a format fragment without printf: stored text never reaches a
// format string. A fragment is cut at its placeholders once, and each row is
// written straight into the room its writer gives it.
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "pages/html_text.h"

// The value for one placeholder: a key, a text written as it stands (already
// HTML), or a stored text that is escaped on the way in.
struct Key {
  int key;
};
struct Raw {
  std::string_view text;
};
struct Stored {
  std::string_view text;
};

inline constexpr size_t kKeyDigits = 11;  // "-2147483648"
inline size_t bound_of(Key) { return kKeyDigits; }
inline size_t bound_of(Raw a) { return a.text.size(); }
inline size_t bound_of(Stored a) { return html_escaped_bound(a.text.size()); }
inline char* put_value(char* out, Key a) { return std::to_chars(out, out + kKeyDigits, a.key).ptr; }
inline char* put_value(char* out, Raw a) {
  if (!a.text.empty()) std::memcpy(out, a.text.data(), a.text.size());
  return out + a.text.size();
}
inline char* put_value(char* out, Stored a) { return put_html_escaped(out, a.text); }

// A format fragment in which "%%" is one "%" and each "%d" or "%s" takes the
// next argument; a placeholder beyond the arguments writes nothing, and a
// "%" before any other character stands for itself, and an argument beyond
// the placeholders is not written.
class SplitFragment {
 public:
  // A literal's last block may reach this far past it.
  static constexpr size_t kBlock = 16;

  explicit SplitFragment(std::string_view format);

  // The room that a row of these arguments needs.
  template <class... Args>
  size_t bound(const Args&... args) const {
    return literal_bytes_ + kBlock + (bound_of(args) + ... + 0);
  }
  // Writes the row at `out`, which has room for bound(args...) bytes, and
  // returns its end. Bytes past the end may be overwritten.
  template <class... Args>
  char* put(char* out, const Args&... args) const {
    const Literal* l = literals_.data();
    const Literal* const last = l + literals_.size() - 1;
    out = put_literal(out, *l);
    ((l != last ? (out = put_value(out, args), out = put_literal(out, *++l)) : out), ...);
    while (l != last) out = put_literal(out, *++l);
    return out;
  }

 private:
  struct Literal {
    uint32_t offset;
    uint32_t size;
  };

  // Whole blocks of a fixed length copy without a call; the padding of the
  // literal's last block lands in the room of what follows it.
  char* put_literal(char* out, Literal l) const {
    const char* from = text_.data() + l.offset;
    for (size_t i = 0; i < l.size; i += kBlock) std::memcpy(out + i, from + i, kBlock);
    return out + l.size;
  }

  // The literals one after another, each padded to whole blocks;
  // literals_[i] comes before placeholder i and the last one ends the row.
  std::string text_;
  std::vector<Literal> literals_;
  size_t literal_bytes_ = 0;
};

// Replaces `out` with the row.
template <class... Args>
void format_row(std::string& out, const SplitFragment& fragment, const Args&... args) {
  out.resize(fragment.bound(args...));
  out.resize(static_cast<size_t>(fragment.put(out.data(), args...) - out.data()));
}
