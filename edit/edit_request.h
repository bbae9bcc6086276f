#pragma once
// A "vyr:/bm/modify?" request URL read once into what the edit routing, the
// operations and the update page use: the operation, the marks, the
// references, the title fields and the named fields, each as its scanning
// rule finds it. Values stay as the URL holds them (not decoded); a request
// refers into its URL and lives no longer than it.
#include <optional>
#include <string_view>
#include <vector>

// Told by the operation prefix: "operation=", the name and "&". The "&"
// belongs to each prefix, so "operation=modify&" is not found in a modify2
// request, nor "add_sec&" in add_section, nor "add_url&" in add_url2.
enum class EditOperation { DELETE, MOVE, MODIFY, MODIFY2, ADD_SEC, ADD_SECTION, ADD_URL, ADD_URL2, NONE, UNKNOWN };

// The keys of the section marks and of the URL marks from the first "?" on,
// in query order.
struct MarkedKeys {
  std::vector<int> sections;
  std::vector<int> urls;
};

struct TitleField {
  int key;
  std::string_view value;
};

struct EditRequest {
  EditOperation operation = EditOperation::UNKNOWN;
  MarkedKeys marks;
  // SECTION_REF and URL_REF from the "?" on; the first section reference is
  // the move target.
  std::vector<int> section_refs;
  std::vector<int> url_refs;
  // SECTION_TITLE_FIELD and URL_TITLE_FIELD from the "?" on.
  std::vector<TitleField> section_titles;
  std::vector<TitleField> url_titles;
  // The first "&title=" and "&url=" anywhere, cut at the next "&".
  std::optional<std::string_view> title;
  std::optional<std::string_view> url;
  // The first field named "generation" after "&" or "?": the state of the
  // store that the submitted page showed.
  std::optional<std::string_view> generation;
};

// The first operation prefix in table order that the URL holds decides.
// The marks and the generation are always read; the references, the title
// fields and the named fields only for the operations that use them. `url`
// begins with "vyr:/bm/modify?", as the routing sees to.
EditRequest parse_edit_request(std::string_view url);

// The refusal for a request with these marks, none when it may go ahead.
std::optional<std::string_view> check_operation(const EditRequest& request);
