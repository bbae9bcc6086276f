#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <climits>
#include <memory>

#include "tools/shelfctl/bookmark_file.h"

namespace {
struct DocFree {
  void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};

std::string text_of(const xmlNode* node) {
  xmlChar* text = xmlNodeGetContent(node);
  std::string s = text ? reinterpret_cast<const char*>(text) : "";
  xmlFree(text);
  return s;
}

std::string attr_of(const xmlNode* node, const char* name) {
  xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
  std::string s = value ? reinterpret_cast<const char*>(value) : "";
  xmlFree(value);
  return s;
}

bool named(const xmlNode* node, const char* name) {
  return node->type == XML_ELEMENT_NODE && xmlStrcasecmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

// Browsers close neither <DT> nor <p>, so whether a folder's <DL> ends up
// inside its <DT> or beside it depends on the parser's repairs. The walk
// does not care: an <H3> names the next <DL> that opens, and that <DL>
// holds the folder until it closes.
class Walk {
 public:
  explicit Walk(std::vector<FileEntry>& out) : out_(out) {}

  void children(const xmlNode* parent) {
    for (const xmlNode* n = parent->children; n; n = n->next) node(n);
  }

 private:
  void node(const xmlNode* n) {
    if (named(n, "h3")) {
      pending_ = text_of(n);
      out_.push_back({true, true, joined(pending_), {}, {}});
      return;
    }
    if (named(n, "a")) {
      pending_.reset();
      out_.push_back({false, !folders_.empty(), joined(), attr_of(n, "href"), text_of(n)});
      return;
    }
    if (named(n, "dl")) {
      const bool opens_folder = pending_.has_value();
      if (opens_folder) folders_.push_back(std::move(*pending_));
      pending_.reset();
      children(n);
      if (opens_folder) folders_.pop_back();
      return;
    }
    // Descriptions (<DD>) are no titles.
    if (named(n, "dd")) return;
    children(n);
  }

  std::string joined(const std::optional<std::string>& last = std::nullopt) const {
    std::string path;
    for (size_t i = 0; i < folders_.size(); ++i) path += (i ? " / " : "") + folders_[i];
    if (last) path += (folders_.empty() ? "" : " / ") + *last;
    return path;
  }

  std::vector<FileEntry>& out_;
  std::vector<std::string> folders_;
  std::optional<std::string> pending_;
};
}  // namespace

std::optional<std::vector<FileEntry>> read_bookmark_file(std::string_view html) {
  if (html.size() > static_cast<size_t>(INT_MAX)) return std::nullopt;
  // The files declare UTF-8 in a meta line, or nothing at all; the parser's
  // own default for HTML without a declaration would be Latin-1.
  const int options = HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET;
  std::unique_ptr<xmlDoc, DocFree> doc(
      htmlReadMemory(html.data(), static_cast<int>(html.size()), nullptr, "UTF-8", options));
  if (!doc) return std::nullopt;
  std::vector<FileEntry> entries;
  Walk walk(entries);
  walk.children(reinterpret_cast<const xmlNode*>(doc.get()));
  return entries;
}
