// tag_attr on any received bytes, for the names the server reads and for a
// name taken from the input; read_tag_attrs, which must read the same
// values; quote_double on the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "protocol/tag_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The loop hands over what one read gave, NUL-terminated.
  const std::string text(reinterpret_cast<const char*>(data), size);
  const int count = static_cast<int>(size);
  const TagAttrs tag = read_tag_attrs(text);
  const std::pair<const char*, const std::optional<std::string>*> names[] = {
      {"cmd", &tag.cmd}, {"msg", &tag.msg}, {"url", &tag.url}, {"title", &tag.title}};
  for (const auto& [name, read] : names) {
    const auto value = tag_attr(text.c_str(), count, name);
    // A value is cut from the text and only ever shrinks.
    if (value && value->size() > size) std::abort();
    if (*read != value) std::abort();
  }
  if (tag.has_end != (text.substr(0, text.find('\0')).find('>') != std::string::npos)) std::abort();
  // The first bytes up to a blank name the attribute.
  const size_t blank = text.find(' ');
  if (blank != std::string::npos && blank > 0) {
    const std::string name = text.substr(0, blank);
    tag_attr(text.c_str() + blank, count - static_cast<int>(blank), name.c_str());
  }
  if (const auto doubled = quote_double(text, kQuoteChars)) {
    // Quoting and reading back as a value gives the text again.
    const std::string tag = "<vyr msg='" + *doubled + "'>";
    const auto back = tag_attr(tag.c_str(), static_cast<int>(tag.size()), "msg");
    if (text.find('\0') == std::string::npos && (!back || *back != text)) std::abort();
  }
  return 0;
}
