#include "tools/shelfctl/formats/chromium_bookmarks.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <vector>

#include "tools/shelfctl/formats/folder_tree.h"
#include "tools/shelfctl/formats/read_input.h"

namespace {
using nlohmann::json;

std::string string_at(const json& node, const char* key) {
  const auto it = node.find(key);
  return it != node.end() && it->is_string() ? it->get<std::string>() : "";
}

const json* children_of(const json& node) {
  const auto it = node.find("children");
  return it != node.end() && it->is_array() ? &*it : nullptr;
}

// Folders nest as deep as the browser let them: the walk keeps its own stack.
void walk(const json& root, FolderTree& tree) {
  struct Frame {
    const json* children;
    size_t next;
  };
  tree.enter(tree.folder(string_at(root, "name")));
  std::vector<Frame> stack{{children_of(root), 0}};
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next == f.children->size()) {
      tree.leave();
      stack.pop_back();
      continue;
    }
    const json& node = (*f.children)[f.next++];
    if (!node.is_object()) continue;
    const std::string type = string_at(node, "type");
    if (type == "url") {
      tree.bookmark(string_at(node, "url"), string_at(node, "name"));
    } else if (type == "folder") {
      const json* children = children_of(node);
      const size_t folder = tree.folder(string_at(node, "name"));
      tree.enter(folder);
      if (children) {
        stack.push_back({children, 0});
      } else {
        tree.leave();
      }
    }
  }
}
}  // namespace

FileRead read_chromium_bookmarks(std::string_view text) {
  FileRead result;
  const json doc = json::parse(text, nullptr, false);
  const auto roots = doc.is_object() ? doc.find("roots") : doc.end();
  if (doc.is_discarded() || !doc.is_object() || roots == doc.end() || !roots->is_object()) {
    result.status = FileReadStatus::PARSE_FAILED;
    return result;
  }
  FolderTree tree(result);
  // The browser's own order of its roots; any it adds later come after.
  std::vector<std::string> order = {"bookmark_bar", "other", "synced"};
  for (const auto& [name, value] : roots->items())
    if (std::find(order.begin(), order.end(), name) == order.end()) order.push_back(name);
  for (const std::string& name : order) {
    const auto root = roots->find(name);
    if (root == roots->end() || !root->is_object()) continue;
    const json* children = children_of(*root);
    if (children && !children->empty()) walk(*root, tree);
  }
  return result;
}

std::string chromium_default_profile(const std::string& home) {
  const std::string dir = home + "/.config/chromium";
  std::string text;
  if (!read_input(dir + "/Local State", text)) {
    const json state = json::parse(text, nullptr, false);
    if (state.is_object()) {
      const auto profile = state.find("profile");
      if (profile != state.end() && profile->is_object()) {
        const std::string last = string_at(*profile, "last_used");
        if (!last.empty() && last.find('/') == std::string::npos) return dir + "/" + last;
      }
    }
  }
  return dir + "/Default";
}
