#include "tools/shelfctl/formats/chromium_bookmarks.h"

#include <simdjson.h>

#include <algorithm>
#include <deque>
#include <vector>

#include "platform/big_page_allocator.h"
#include "tools/shelfctl/formats/folder_tree.h"
#include "tools/shelfctl/formats/json_text.h"
#include "tools/shelfctl/formats/read_input.h"

namespace {
namespace od = simdjson::ondemand;
using simdjson::error_code;

enum class Kind : uint8_t { OTHER, URL, FOLDER };

// A folder or bookmark of the file, in document order, its texts in the
// file's own text. The browser writes a folder's "children" before its
// "name" and "type", so the nodes are read whole before the tree is made.
struct Node {
  const char* at = nullptr;  // where its object begins in the file
  std::string_view name, url;
  size_t end = 0;  // one past the last node inside it
  Kind kind = Kind::OTHER;
};
using Nodes = std::vector<Node, BigPageAllocator<Node>>;

// An object of the file being read (the node `node`), or the "children"
// array of one.
struct Frame {
  bool array = false;
  bool started = false;
  size_t node = 0;
  od::object_iterator field, fields_end;
  od::array_iterator item, items_end;
};

// A string field's text: in the file itself where it needs no unescaping,
// as nearly every one does, else unescaped into `kept`. Any other value
// leaves `text` as it was.
error_code string_of(od::value& value, std::string_view& text, std::deque<std::string>& kept) {
  std::string_view raw = value.raw_json_token();  // blanks may follow the closing quote
  if (raw.empty() || raw[0] != '"') return simdjson::SUCCESS;
  raw = raw.substr(1, raw.rfind('"') - 1);
  if (raw.find('\\') == std::string_view::npos) {
    text = raw;
    return simdjson::SUCCESS;
  }
  std::string_view unescaped;
  if (error_code e = value.get_string().get(unescaped)) return e;
  text = kept.emplace_back(unescaped);
  return simdjson::SUCCESS;
}

error_code open_object(od::value& value, Nodes& nodes, std::vector<Frame>& stack) {
  od::object object;
  Frame f;
  f.node = nodes.size();
  if (error_code e = value.get_object().get(object)) return e;
  if (error_code e = object.begin().get(f.field)) return e;
  if (error_code e = object.end().get(f.fields_end)) return e;
  nodes.emplace_back().at = value.raw_json_token().data();
  stack.push_back(f);
  return simdjson::SUCCESS;
}

// What is no folder or bookmark goes, and what a bookmark holds.
void close_object(size_t at, Nodes& nodes) {
  Node& n = nodes[at];
  if (n.kind == Kind::OTHER) {
    nodes.resize(at);
  } else if (n.kind == Kind::URL) {
    nodes.resize(at + 1);
    n.end = at + 1;
  } else {
    n.end = nodes.size();
  }
}

// One root: the object at `value` and every object in its "children",
// however deep, with a stack of its own rather than the call stack.
error_code read_root(od::value& value, Nodes& nodes, std::deque<std::string>& kept) {
  std::vector<Frame> stack;
  const size_t root = nodes.size();
  if (error_code e = open_object(value, nodes, stack)) return e;
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.array) {
      if (f.started) ++f.item;
      f.started = true;
      if (f.item == f.items_end) {
        stack.pop_back();
        continue;
      }
      od::value item;
      od::json_type type;
      if (error_code e = (*f.item).get(item)) return e;
      if (error_code e = item.type().get(type)) return e;
      if (type == od::json_type::object)
        if (error_code e = open_object(item, nodes, stack)) return e;
      continue;
    }
    if (f.started) ++f.field;
    f.started = true;
    if (f.field == f.fields_end) {
      if (f.node == root) nodes[root].kind = Kind::FOLDER;
      close_object(f.node, nodes);
      stack.pop_back();
      continue;
    }
    od::field field;
    if (error_code e = (*f.field).get(field)) return e;
    const od::raw_json_string key = field.key();
    Node& n = nodes[f.node];
    if (key.unsafe_is_equal("children")) {
      od::array children;
      const error_code e = field.value().get_array().get(children);
      if (e == simdjson::INCORRECT_TYPE) continue;
      if (e) return e;
      Frame a;
      a.array = true;
      if (error_code e2 = children.begin().get(a.item)) return e2;
      if (error_code e2 = children.end().get(a.items_end)) return e2;
      stack.push_back(a);
    } else if (key.unsafe_is_equal("name")) {
      if (error_code e = string_of(field.value(), n.name, kept)) return e;
    } else if (key.unsafe_is_equal("url")) {
      if (error_code e = string_of(field.value(), n.url, kept)) return e;
    } else if (key.unsafe_is_equal("type")) {
      od::raw_json_string type;
      const error_code e = field.value().get_raw_json_string().get(type);
      if (e == simdjson::INCORRECT_TYPE) continue;
      if (e) return e;
      n.kind = type.unsafe_is_equal("url") ? Kind::URL : type.unsafe_is_equal("folder") ? Kind::FOLDER : Kind::OTHER;
    }
  }
  return simdjson::SUCCESS;
}

struct Root {
  std::string key;
  size_t node;
};

error_code read_roots(od::document& doc, Nodes& nodes, std::vector<Root>& roots, std::deque<std::string>& kept,
                      bool& found) {
  od::object top;
  if (error_code e = doc.get_object().get(top)) return e;
  for (auto top_field : top) {
    od::field field;
    if (error_code e = std::move(top_field).get(field)) return e;
    if (!field.key().unsafe_is_equal("roots")) continue;
    od::object object;
    if (error_code e = field.value().get_object().get(object)) return e;
    found = true;
    for (auto root_field : object) {
      od::field root;
      std::string_view key;
      od::json_type type;
      if (error_code e = std::move(root_field).get(root)) return e;
      if (error_code e = root.unescaped_key().get(key)) return e;
      if (error_code e = root.value().type().get(type)) return e;
      if (type != od::json_type::object) continue;
      roots.push_back({std::string(key), nodes.size()});
      if (error_code e = read_root(root.value(), nodes, kept)) return e;
    }
  }
  // Past the end there is no location.
  return doc.current_location().error() == simdjson::OUT_OF_BOUNDS ? simdjson::SUCCESS : simdjson::TRAILING_CONTENT;
}

// The nodes of a root, made into the tree in document order. The text
// before a node is needed no more once it is met (a folder's name, which
// follows its children, is taken when the folder is met), and goes back
// as the walk goes on: the entries take its place.
void walk(const Nodes& nodes, size_t root, InputText& json, FolderTree& tree) {
  constexpr size_t kDropEvery = 4096;
  std::vector<size_t> ends;
  for (size_t i = root; i < nodes[root].end; ++i) {
    for (; !ends.empty() && ends.back() == i; ends.pop_back()) tree.leave();
    const Node& n = nodes[i];
    if (n.kind == Kind::URL) {
      tree.bookmark(std::string(n.url), std::string(n.name));
    } else {
      tree.enter(tree.folder(std::string(n.name)));
      ends.push_back(n.end);
    }
    if ((i - root) % kDropEvery == kDropEvery - 1) json.drop(nodes[root].at, n.at);
  }
  for (; !ends.empty(); ends.pop_back()) tree.leave();
}

void failed(FileRead& result, error_code e, std::string_view text) {
  result.status = FileReadStatus::PARSE_FAILED;
  if (e != simdjson::UTF8_ERROR) return;
  result.status = FileReadStatus::NOT_UTF8;
  result.bad_byte = first_invalid_utf8(text);
  result.bad_line = 1 + static_cast<size_t>(std::count(text.begin(), text.begin() + result.bad_byte, '\n'));
}

// The nodes of every root; the parser's own memory goes with it when done.
error_code read_nodes(const InputText& json, Nodes& nodes, std::vector<Root>& roots, std::deque<std::string>& kept,
                      bool& found) {
  // The browser writes a node in some hundred bytes: room for one in every
  // 64 is laid out at once, and the large pages no node reaches stay
  // untouched.
  constexpr size_t kBytesPerNode = 64;
  nodes.reserve(json.view().size() / kBytesPerNode);
  od::parser parser;
  od::document doc;
  error_code e = parser.iterate(simdjson::padded_string_view(json.view().data(), json.view().size(),
                                                           json.capacity() + InputText::kInputPadding))
                     .get(doc);
  return e ? e : read_roots(doc, nodes, roots, kept, found);
}
}  // namespace

static_assert(InputText::kInputPadding >= simdjson::SIMDJSON_PADDING);

FileRead read_chromium_bookmarks(std::string_view json) { return read_chromium_bookmarks(InputText(json)); }

FileRead read_chromium_bookmarks(InputText json) {
  FileRead result;
  Nodes nodes;
  std::vector<Root> roots;
  std::deque<std::string> kept;  // the texts that needed unescaping
  bool found = false;
  const error_code e = read_nodes(json, nodes, roots, kept, found);
  if (e || !found) {
    failed(result, e, json.view());
    return result;
  }
  result.entries.reserve(nodes.size());
  FolderTree tree(result);
  // The browser's own order of its roots; any it adds later come after.
  std::vector<std::string> order = {"bookmark_bar", "other", "synced"};
  for (const Root& r : roots)
    if (std::find(order.begin(), order.end(), r.key) == order.end()) order.push_back(r.key);
  for (const std::string& name : order) {
    const auto root = std::find_if(roots.begin(), roots.end(), [&](const Root& r) { return r.key == name; });
    // A root with nothing of its own, such as a list of lists, is no folder.
    if (root != roots.end() && nodes[root->node].end > root->node + 1) walk(nodes, root->node, json, tree);
  }
  return result;
}

std::string chromium_default_profile(FileOps& files, const std::string& home) {
  const std::string dir = home + "/.config/chromium";
  InputText text;
  if (!read_input(files, dir + "/Local State", text).ok()) return dir + "/Default";
  od::parser parser;
  od::document state;
  std::string_view last;
  if (parser.iterate(simdjson::padded_string_view(text.view().data(), text.view().size(),
                                                  text.capacity() + InputText::kInputPadding))
          .get(state) ||
      state["profile"]["last_used"].get_string().get(last) || last.empty() || last.find('/') != last.npos)
    return dir + "/Default";
  return dir + "/" + std::string(last);
}
