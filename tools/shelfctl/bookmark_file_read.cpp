#include <gumbo.h>

#include <memory_resource>
#include <optional>

#include "tools/shelfctl/bookmark_file.h"
#include "tools/shelfctl/folder_tree.h"

namespace {
// The tree is dropped whole once walked: freeing its millions of nodes one
// by one would cost as much as building them, and gumbo frees recursively.
void* arena_allocate(void* arena, size_t size) {
  return static_cast<std::pmr::monotonic_buffer_resource*>(arena)->allocate(size, alignof(std::max_align_t));
}
void arena_free(void*, void*) {}

const GumboVector* children_of(const GumboNode* n) {
  if (n->type == GUMBO_NODE_DOCUMENT) return &n->v.document.children;
  if (n->type == GUMBO_NODE_ELEMENT || n->type == GUMBO_NODE_TEMPLATE) return &n->v.element.children;
  return nullptr;
}

const GumboNode* child(const GumboVector& v, unsigned i) { return static_cast<const GumboNode*>(v.data[i]); }

GumboTag tag_of(const GumboNode* n) {
  return n->type == GUMBO_NODE_ELEMENT || n->type == GUMBO_NODE_TEMPLATE ? n->v.element.tag : GUMBO_TAG_UNKNOWN;
}

// The text inside `node`, markup left out, as the browser shows it.
std::string text_of(const GumboNode* node) {
  std::string text;
  std::vector<const GumboNode*> todo{node};
  while (!todo.empty()) {
    const GumboNode* n = todo.back();
    todo.pop_back();
    if (n->type == GUMBO_NODE_TEXT || n->type == GUMBO_NODE_WHITESPACE || n->type == GUMBO_NODE_CDATA) {
      text += n->v.text.text;
      continue;
    }
    if (const GumboVector* c = children_of(n))
      for (unsigned i = c->length; i-- > 0;) todo.push_back(child(*c, i));
  }
  return text;
}

std::string href_of(const GumboNode* a) {
  const GumboAttribute* href = gumbo_get_attribute(&a->v.element.attributes, "href");
  return href ? href->value : "";
}

// A scheme before the first ":", as in "https:" or "mailto:"; a page's
// "#part" and relative links have none and lead nowhere on their own.
bool absolute(std::string_view url) {
  const size_t colon = url.find(':');
  if (colon == 0 || colon == std::string_view::npos) return false;
  for (size_t i = 0; i < colon; ++i) {
    const char c = url[i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter && (i == 0 || !((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))) return false;
  }
  return true;
}

// Browsers close neither <DT> nor <p>, so where a folder's <DL> ends up
// (inside its <DT> or beside it) is the parser's business. The walk does
// not care: an <H3> names the next <DL> that opens, and that <DL> holds the
// folder until it closes, even when a description (<DD>) between them
// took the <DL> in. Text outside <H3> and <A> is no name or title. The
// walk keeps its own stack, as folders nest as deep as a file likes.
class Walk {
 public:
  explicit Walk(FileRead& out) : tree_(out) {}

  void run(const GumboNode* root) {
    stack_.push_back({root, 0, false});
    while (!stack_.empty()) {
      Frame& f = stack_.back();
      const GumboVector& c = *children_of(f.node);
      if (f.next == c.length) {
        if (f.opened_folder) tree_.leave();
        stack_.pop_back();
        continue;
      }
      node(child(c, f.next++));
    }
  }

 private:
  struct Frame {
    const GumboNode* node;
    unsigned next;
    bool opened_folder;
  };

  void node(const GumboNode* n) {
    switch (tag_of(n)) {
      case GUMBO_TAG_H3:
        pending_ = tree_.folder(text_of(n));
        return;
      case GUMBO_TAG_A:
        pending_.reset();
        tree_.bookmark(href_of(n), text_of(n));
        return;
      case GUMBO_TAG_DL: {
        const bool opens = pending_.has_value();
        if (opens) tree_.enter(*pending_);
        pending_.reset();
        stack_.push_back({n, 0, opens});
        return;
      }
      default:
        if (children_of(n)) stack_.push_back({n, 0, false});
    }
  }

  FolderTree tree_;
  std::vector<Frame> stack_;
  std::optional<size_t> pending_;
};

void links_of(const GumboNode* root, FileRead& out) {
  std::vector<const GumboNode*> todo{root};
  while (!todo.empty()) {
    const GumboNode* n = todo.back();
    todo.pop_back();
    if (tag_of(n) == GUMBO_TAG_A) {
      std::string url = href_of(n);
      if (!absolute(url)) {
        ++out.links_skipped;
        continue;
      }
      out.entries.push_back({false, false, {}, std::move(url), text_of(n)});
      continue;
    }
    if (const GumboVector* c = children_of(n))
      for (unsigned i = c->length; i-- > 0;) todo.push_back(child(*c, i));
  }
}

bool is_bookmark_file(const GumboDocument& doc) {
  if (!doc.has_doctype || !doc.name) return false;
  const std::string_view want = "netscape-bookmark-file-1";
  const std::string_view name = doc.name;
  if (name.size() != want.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i] >= 'A' && name[i] <= 'Z' ? static_cast<char>(name[i] - 'A' + 'a') : name[i];
    if (c != want[i]) return false;
  }
  return true;
}

// The tree of `html`, built in `arena`; none when the parser gave up.
const GumboNode* parse(std::string_view html, std::pmr::monotonic_buffer_resource& arena) {
  GumboOptions options = kGumboDefaultOptions;
  options.allocator = arena_allocate;
  options.deallocator = arena_free;
  options.userdata = &arena;
  options.max_errors = 0;
  const GumboOutput* out = gumbo_parse_with_options(&options, html.data(), html.size());
  if (!out || !out->document || out->document->type != GUMBO_NODE_DOCUMENT) return nullptr;
  return out->document;
}

// Comments and the elements the parser makes up for an empty document.
bool only_comments(const GumboNode* doc) {
  std::vector<const GumboNode*> todo{doc};
  while (!todo.empty()) {
    const GumboNode* n = todo.back();
    todo.pop_back();
    if (n != doc && n->type != GUMBO_NODE_COMMENT &&
        !(n->type == GUMBO_NODE_ELEMENT && (n->parse_flags & GUMBO_INSERTION_IMPLIED)))
      return false;
    if (const GumboVector* c = children_of(n))
      for (unsigned i = 0; i < c->length; ++i) todo.push_back(child(*c, i));
  }
  return true;
}

// Whether the start of `html` shows it is no bookmark file, so that a
// large binary is refused without building its whole tree. The DOCTYPE
// comes before anything but comments; a start cut off inside those
// comments tells nothing.
bool start_refuses(std::string_view html) {
  constexpr size_t kStart = 64 * 1024;
  if (html.size() <= kStart) return false;
  std::pmr::monotonic_buffer_resource arena;
  const GumboNode* doc = parse(html.substr(0, kStart), arena);
  if (!doc || is_bookmark_file(doc->v.document)) return false;
  return !only_comments(doc);
}
}  // namespace

FileRead read_bookmark_file(std::string_view html, bool any_html) {
  FileRead result;
  // A byte-order mark is the encoding's, not the document's: a browser
  // decodes it away before the DOCTYPE is looked for.
  if (html.starts_with("\xef\xbb\xbf")) html.remove_prefix(3);
  if (!any_html && start_refuses(html)) {
    result.status = FileReadStatus::NOT_A_BOOKMARK_FILE;
    return result;
  }
  std::pmr::monotonic_buffer_resource arena;
  const GumboNode* doc = parse(html, arena);
  if (!doc) {
    result.status = FileReadStatus::PARSE_FAILED;
    return result;
  }
  if (is_bookmark_file(doc->v.document)) {
    Walk(result).run(doc);
  } else if (any_html) {
    links_of(doc, result);
  } else {
    result.status = FileReadStatus::NOT_A_BOOKMARK_FILE;
  }
  return result;
}
