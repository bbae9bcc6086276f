/*
 * Cuts a format into the literals around its placeholders, so n placeholders give n + 1 literals,
 * some perhaps empty.
 */
#include "pages/fragment_format.h"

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
  // Added even when empty, because put takes the last literal without checking that there is one.
  literals.push_back(std::move(literal));
  for (const std::string& l : literals) {
    literals_.push_back({static_cast<uint32_t>(text_.size()), static_cast<uint32_t>(l.size())});
    text_.append(l);
    // Padding lets put_literal read whole blocks: "a%db" stores "a" at offset 0 and "b" at 16,
    // while literal_bytes_ counts only 2.
    text_.resize((text_.size() + kBlock - 1) / kBlock * kBlock, '\0');
    literal_bytes_ += l.size();
  }
  text_.resize(text_.size() + kBlock, '\0');
}
