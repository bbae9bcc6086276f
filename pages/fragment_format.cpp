#include "pages/fragment_format.h"

#include <charconv>

#include "pages/html_text.h"

namespace {
void append_arg(std::string& out, const FragmentArg& arg) {
  switch (arg.kind) {
    case FragmentArg::KEY: {
      char digits[16];
      const auto end = std::to_chars(digits, digits + sizeof digits, arg.key).ptr;
      out.append(digits, end);
      return;
    }
    case FragmentArg::TEXT: out.append(arg.text); return;
    case FragmentArg::STORED_TEXT: append_html_escaped(out, arg.text); return;
  }
}
}  // namespace

void format_fragment(std::string& out, std::string_view format, std::initializer_list<FragmentArg> args) {
  out.clear();
  const FragmentArg* next = args.begin();
  size_t pos = 0;
  while (pos < format.size()) {
    const size_t pct = format.find('%', pos);
    if (pct == std::string_view::npos || pct + 1 == format.size()) {
      out.append(format.substr(pos));
      return;
    }
    out.append(format.substr(pos, pct - pos));
    const char conversion = format[pct + 1];
    if (conversion == 'd' || conversion == 's') {
      if (next != args.end()) append_arg(out, *next++);
    } else if (conversion == '%') {
      out.push_back('%');
    } else {
      out.append(format.substr(pct, 2));
    }
    pos = pct + 2;
  }
}
