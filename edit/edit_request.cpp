/*
 * Turns a request URL into an EditRequest in one call, then judges that request by its mark counts
 * alone. Parsing finds the operation first, because it decides which of the optional fields are
 * scanned for; check_operation then reads the result without going back to the URL or the store.
 * Nothing is kept between calls, and the parsed text values are views into the caller's URL.
 */
#include "edit/edit_request.h"

#include <iterator>

#include "edit/query_scan.h"

namespace {

// The order must match EditOperation, since an index here is cast to the enum:
// "operation=modify2&" at index 3 gives MODIFY2.
constexpr std::string_view operation_prefix[] = {
    "operation=delete&",  "operation=move&",     "operation=modify&",
    "operation=modify2&", "operation=add_sec&",  "operation=add_section&",
    "operation=add_url&", "operation=add_url2&", "operation=none&",
};

// The delete prefix is looked for from the "?" on, the others anywhere.
EditOperation find_operation(std::string_view url, size_t q) {
  if (q < url.size() && url.find(operation_prefix[0], q) != std::string_view::npos) return EditOperation::DELETE;
  for (size_t m = 1; m < std::size(operation_prefix); ++m)
    if (url.find(operation_prefix[m]) != std::string_view::npos) return static_cast<EditOperation>(m);
  return EditOperation::UNKNOWN;
}

std::vector<int> keys_of(std::string_view url, size_t from, ScanRule rule) {
  std::vector<int> keys;
  for (const ScanMatch& m : scan_matches(url, from, rule)) keys.push_back(m.key);
  return keys;
}

std::vector<TitleField> titles_of(std::string_view url, size_t from, ScanRule rule) {
  std::vector<TitleField> fields;
  for (const ScanMatch& m : scan_matches(url, from, rule)) fields.push_back({m.key, cut_value(url, m.value_start)});
  return fields;
}

std::optional<std::string_view> generation_of(std::string_view url) {
  constexpr std::string_view name = "generation=";
  // A hit inside a longer name is passed over: in "?regeneration=1&generation=7" the first is
  // preceded by "e", so the result is "7". An empty value is still a value, distinct from no
  // field.
  for (size_t at = url.find(name); at != std::string_view::npos; at = url.find(name, at + 1))
    if (at > 0 && (url[at - 1] == '&' || url[at - 1] == '?')) return cut_value(url, at + name.size());
  return std::nullopt;
}

}  // namespace

EditRequest parse_edit_request(std::string_view url) {
  EditRequest r;
  const size_t q = url.find('?');
  r.operation = find_operation(url, q);
  r.generation = generation_of(url);
  if (q == std::string_view::npos) return r;
  r.marks.sections = keys_of(url, q, SECTION_MARK);
  r.marks.urls = keys_of(url, q, URL_MARK);
  switch (r.operation) {
    case EditOperation::DELETE:
    case EditOperation::MOVE:
      r.section_refs = keys_of(url, q, SECTION_REF);
      r.url_refs = keys_of(url, q, URL_REF);
      break;
    case EditOperation::MODIFY2:
      r.section_titles = titles_of(url, q, SECTION_TITLE_FIELD);
      r.url_titles = titles_of(url, q, URL_TITLE_FIELD);
      break;
    case EditOperation::ADD_SECTION:
    case EditOperation::ADD_URL2:
      // Absent and empty stay distinct: "&title=&url=x" gives an empty title, not nullopt.
      r.title = named_field(url, "&title=");
      r.url = named_field(url, "&url=");
      break;
    default:
      break;
  }
  return r;
}

// The messages are string literals, so they outlive the request and its URL.
std::optional<std::string_view> check_operation(const EditRequest& request) {
  const size_t s = request.marks.sections.size();
  const size_t u = request.marks.urls.size();
  switch (request.operation) {
    case EditOperation::DELETE:
      if (u > 0 || s > 0) return std::nullopt;
      return "Delete: you must mark what to delete!";
    case EditOperation::MOVE:
      // Several marked sections pass too; op_move takes the first section reference as its target.
      if (u > 0 && s > 0) return std::nullopt;
      if (u > 0) return "Move: you must mark a target section!";
      if (s > 0) return "Move: can not move a section (yet).";
      return "Move: you must mark some urls, and a target section!";
    case EditOperation::MODIFY:
      if (u > 0 || s > 0) return std::nullopt;
      return "Modify: you must mark what to update!";
    case EditOperation::ADD_URL:
      // No mark is accepted as well. With two, the first phase of op_add_url would silently keep
      // the last one.
      if (s <= 1) return std::nullopt;
      return "Add url: only one target section is allowed!";
    case EditOperation::MODIFY2:
    case EditOperation::ADD_SEC:
    case EditOperation::ADD_SECTION:
    case EditOperation::ADD_URL2:
      return std::nullopt;
    case EditOperation::NONE:
      return "No operation, just do nothing!";
    case EditOperation::UNKNOWN:
      break;
  }
  return "Sorry, not implemented yet.";
}
