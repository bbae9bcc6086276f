// Query scanning and form_decode on any request URL: every scan rule from
// both starting points, the mark counts, named fields, and the decoding of
// every value a rule can cut.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "edit/edit_request.h"
#include "edit/query_scan.h"

namespace {
void decode_checked(std::string value) {
  const size_t before = value.size();
  form_decode(value);
  // Decoding never lengthens, and a decoded NUL ends the value.
  if (value.size() > before || value.find('\0') != std::string::npos) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A URL comes out of tag_attr, which stops at a NUL byte.
  std::string raw(reinterpret_cast<const char*>(data), size);
  raw.resize(raw.find('\0') == std::string::npos ? raw.size() : raw.find('\0'));
  decode_checked(raw);

  const std::string url = "vyr:/bm/modify?" + raw;
  const size_t query = url.find('?');
  for (ScanRule rule : {SECTION_MARK, URL_MARK, SECTION_REF, URL_REF, SECTION_TITLE_FIELD, URL_TITLE_FIELD}) {
    for (size_t from : {size_t{0}, query}) {
      for (const ScanMatch& m : scan_matches(url, from, rule)) {
        if (m.key < 0) std::abort();
        if (m.value_start == std::string::npos) continue;
        if (m.value_start > url.size()) std::abort();
        decode_checked(std::string(cut_value(url, m.value_start)));
      }
    }
  }
  const EditRequest request = parse_edit_request(url);
  if (request.marks.sections.size() != scan_matches(url, query, SECTION_MARK).size() ||
      request.marks.urls.size() != scan_matches(url, query, URL_MARK).size())
    std::abort();
  for (std::string_view field : {"&title=", "&url="})
    if (const auto v = named_field(url, field)) decode_checked(std::string(*v));
  return 0;
}
