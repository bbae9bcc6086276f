#include "pages/fragment_format.h"

#include <charconv>
#include <cstring>

#include "pages/html_text.h"

namespace {
constexpr size_t kKeyDigits = 11;  // "-2147483648"
constexpr size_t kBlock = 16;      // a literal's last block may reach this far past it

size_t arg_bound(const FragmentArg& arg) {
  switch (arg.kind) {
    case FragmentArg::KEY: return kKeyDigits;
    case FragmentArg::TEXT: return arg.text.size();
    case FragmentArg::STORED_TEXT: return html_escaped_bound(arg.text.size());
  }
  return 0;
}

char* put_arg(char* out, const FragmentArg& arg) {
  switch (arg.kind) {
    case FragmentArg::KEY: return std::to_chars(out, out + kKeyDigits, arg.key).ptr;
    case FragmentArg::TEXT:
      if (!arg.text.empty()) std::memcpy(out, arg.text.data(), arg.text.size());
      return out + arg.text.size();
    case FragmentArg::STORED_TEXT: return put_html_escaped(out, arg.text);
  }
  return out;
}

// Whole blocks of a fixed length copy without a call; the padding of the
// literal's last block lands in the room of what follows it.
char* put_literal(char* out, const char* padded, size_t size) {
  for (size_t i = 0; i < size; i += kBlock) std::memcpy(out + i, padded + i, kBlock);
  return out + size;
}
}  // namespace

SplitFragment::SplitFragment(std::string_view format) {
  std::vector<std::string> literals;
  std::string literal;
  size_t pos = 0;
  while (pos < format.size()) {
    const size_t pct = format.find('%', pos);
    if (pct == std::string_view::npos || pct + 1 == format.size()) {
      literal.append(format.substr(pos));
      break;
    }
    literal.append(format.substr(pos, pct - pos));
    const char conversion = format[pct + 1];
    if (conversion == 'd' || conversion == 's') {
      literals.push_back(std::move(literal));
      literal.clear();
    } else if (conversion == '%') {
      literal.push_back('%');
    } else {
      literal.append(format.substr(pct, 2));
    }
    pos = pct + 2;
  }
  literals.push_back(std::move(literal));
  for (const std::string& l : literals) {
    literals_.push_back({static_cast<uint32_t>(text_.size()), static_cast<uint32_t>(l.size())});
    text_.append(l);
    text_.resize((text_.size() + kBlock - 1) / kBlock * kBlock, '\0');
    literal_bytes_ += l.size();
  }
  text_.resize(text_.size() + kBlock, '\0');
}

size_t SplitFragment::bound(std::initializer_list<FragmentArg> args) const {
  size_t n = literal_bytes_ + kBlock;
  for (const FragmentArg& a : args) n += arg_bound(a);
  return n;
}

char* SplitFragment::put(char* out, std::initializer_list<FragmentArg> args) const {
  const FragmentArg* next = args.begin();
  const char* text = text_.data();
  out = put_literal(out, text + literals_[0].offset, literals_[0].size);
  for (size_t i = 1; i < literals_.size(); ++i) {
    if (next != args.end()) out = put_arg(out, *next++);
    out = put_literal(out, text + literals_[i].offset, literals_[i].size);
  }
  return out;
}

void format_fragment(std::string& out, std::string_view format, std::initializer_list<FragmentArg> args) {
  const SplitFragment fragment(format);
  out.resize(fragment.bound(args));
  out.resize(static_cast<size_t>(fragment.put(out.data(), args) - out.data()));
}
