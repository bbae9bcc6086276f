#include <gumbo.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <future>
#include <memory_resource>
#include <new>
#include <optional>
#include <thread>

#include "platform/big_pages.h"
#include "tools/shelfctl/formats/bookmark_file.h"
#include "tools/shelfctl/formats/folder_tree.h"

namespace {
// The blocks of a tree's arena, mapped on their own: the heap would keep
// them once freed, between the texts taken out of the tree that outlive it.
class MappedBlocks : public std::pmr::memory_resource {
  void* do_allocate(size_t bytes, size_t alignment) override {
    if (!big_pages_wanted(bytes)) return ::operator new(bytes, std::align_val_t(alignment));
    if (void* p = big_pages_alloc(big_pages_size(bytes))) return p;
    throw std::bad_alloc();
  }
  void do_deallocate(void* p, size_t bytes, size_t alignment) override {
    if (big_pages_wanted(bytes))
      big_pages_free(p, big_pages_size(bytes));
    else
      ::operator delete(p, std::align_val_t(alignment));
  }
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }
};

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

// What the walk meets, in document order: a folder's name (<H3>), a
// bookmark (<A>), and the lists (<DL>) opening and closing.
struct Step {
  enum Kind { NAME, LINK, OPEN, CLOSE } kind;
  std::string name_or_url;
  std::string title;
};

// Browsers close neither <DT> nor <p>, so where a folder's <DL> ends up
// (inside its <DT> or beside it) is the parser's business. The steps do
// not care: an <H3> names the next <DL> that opens, and that <DL> holds the
// folder until it closes, even when a description (<DD>) between them
// took the <DL> in. Text outside <H3> and <A> is no name or title. A list
// still open where a piece of the file ends closes in a later piece.
class Folders {
 public:
  explicit Folders(FileRead& out) : tree_(out) {}

  void step(Step& s) {
    switch (s.kind) {
      case Step::NAME:
        pending_ = tree_.folder(s.name_or_url);
        return;
      case Step::LINK:
        pending_.reset();
        tree_.bookmark(std::move(s.name_or_url), std::move(s.title));
        return;
      case Step::OPEN:
        lists_.push_back(pending_.has_value());
        if (pending_) tree_.enter(*pending_);
        pending_.reset();
        return;
      case Step::CLOSE:
        // More closes than opens: the parser ignores those too.
        if (lists_.empty()) return;
        if (lists_.back()) tree_.leave();
        lists_.pop_back();
        return;
    }
  }

  size_t open_lists() const { return lists_.size(); }

  // The end of the file closes every list still open.
  void end() {
    Step close{Step::CLOSE, {}, {}};
    while (!lists_.empty()) step(close);
  }

 private:
  FolderTree tree_;
  std::vector<bool> lists_;  // each open list, whether it holds a folder
  std::optional<size_t> pending_;
};

// One piece of the file, parsed on its own behind `prefix` bytes that
// open the lists the pieces before it left open.
struct Piece {
  std::vector<Step> steps;
  bool parsed = false;
  // Of the prefix's lists and items, how many the piece closed: no more
  // than the file really had open there, or the piece closed what the
  // whole file's parse would not.
  size_t prefix_closed = 0;
  // How many lists the prefix opens, and the outermost of them (1 the
  // outermost) that holds an item, a link or a name of the piece itself:
  // one the file had not open there would hold what the file's parse holds
  // outside its lists.
  size_t prefix_lists = 0;
  size_t outermost_holding = SIZE_MAX;
  // The piece ends where the whole file's parse would be in the same state
  // as a fresh parse of the next piece behind its prefix: between tags,
  // outside comments, with nothing but lists and their items open and
  // every link and text style closed by its own end tag.
  bool clean = true;
};

// Elements the parser opens again after whatever closed them, until their
// own end tag comes.
bool formatting(GumboTag t) {
  switch (t) {
    case GUMBO_TAG_A: case GUMBO_TAG_B: case GUMBO_TAG_BIG: case GUMBO_TAG_CODE: case GUMBO_TAG_EM:
    case GUMBO_TAG_FONT: case GUMBO_TAG_I: case GUMBO_TAG_NOBR: case GUMBO_TAG_S: case GUMBO_TAG_SMALL:
    case GUMBO_TAG_STRIKE: case GUMBO_TAG_STRONG: case GUMBO_TAG_TT: case GUMBO_TAG_U:
      return true;
    default:
      return false;
  }
}

bool is_end_tag(const GumboStringPiece& tag, std::string_view name) {
  if (tag.length < name.size() + 2 || tag.data[0] != '<' || tag.data[1] != '/') return false;
  for (size_t i = 0; i < name.size(); ++i)
    if ((tag.data[2 + i] | 0x20) != name[i]) return false;
  return true;
}

bool is_element(const GumboNode* n, GumboTag tag) { return n && n->type == GUMBO_NODE_ELEMENT && n->v.element.tag == tag; }

// Whether a list whose parent is `parent` stands in the body or in an item
// (<DT> or <DD>) of a list.
bool in_item_or_body(const GumboNode* parent) {
  if (is_element(parent, GUMBO_TAG_BODY)) return true;
  return (is_element(parent, GUMBO_TAG_DT) || is_element(parent, GUMBO_TAG_DD)) &&
         is_element(parent->parent, GUMBO_TAG_DL);
}

// The steps of a parsed piece; returns the end of the last token the
// parse kept.
size_t walk(const GumboNode* root, size_t prefix, size_t size, Piece& piece) {
  struct Frame {
    const GumboNode* node;
    unsigned next;
  };
  std::vector<Frame> stack{{root, 0}};
  size_t prefix_lists_open = 0;  // of the prefix's lists, those around the node
  const auto in_prefix_list = [&](const GumboNode* n) {
    return is_element(n, GUMBO_TAG_DL) && n->v.element.start_pos.offset < prefix;
  };
  size_t covered = prefix;
  const auto cover = [&](size_t offset, size_t length) { covered = std::max(covered, offset + length); };
  while (!stack.empty()) {
    Frame& f = stack.back();
    const GumboVector& c = *children_of(f.node);
    if (f.next == c.length) {
      const GumboNode* n = f.node;
      stack.pop_back();
      if (in_prefix_list(n)) --prefix_lists_open;
      if (n->type != GUMBO_NODE_ELEMENT && n->type != GUMBO_NODE_TEMPLATE) continue;
      const GumboElement& e = n->v.element;
      if (formatting(e.tag) && !is_end_tag(e.original_end_tag, gumbo_normalized_tagname(e.tag))) piece.clean = false;
      if (e.start_pos.offset < prefix && e.end_pos.offset < size && (e.tag == GUMBO_TAG_DL || e.tag == GUMBO_TAG_DT))
        ++piece.prefix_closed;
      if (e.end_pos.offset >= size) {
        const GumboTag t = e.tag;
        if (t != GUMBO_TAG_HTML && t != GUMBO_TAG_BODY && t != GUMBO_TAG_DL && t != GUMBO_TAG_DT &&
            t != GUMBO_TAG_DD && t != GUMBO_TAG_P)
          piece.clean = false;
      } else if (e.tag == GUMBO_TAG_DL) {
        piece.steps.push_back({Step::CLOSE, {}, {}});
      }
      if (e.original_end_tag.length) cover(e.end_pos.offset, e.original_end_tag.length);
      continue;
    }
    const GumboNode* n = child(c, f.next++);
    if (n->type == GUMBO_NODE_TEXT || n->type == GUMBO_NODE_WHITESPACE || n->type == GUMBO_NODE_CDATA ||
        n->type == GUMBO_NODE_COMMENT) {
      cover(n->v.text.start_pos.offset, n->v.text.original_text.length);
      if (n->type == GUMBO_NODE_COMMENT && n->v.text.start_pos.offset + n->v.text.original_text.length >= size)
        piece.clean = false;
      continue;
    }
    if (n->type != GUMBO_NODE_ELEMENT && n->type != GUMBO_NODE_TEMPLATE) continue;
    const GumboElement& e = n->v.element;
    cover(e.start_pos.offset, e.original_tag.length);
    const bool held = e.tag == GUMBO_TAG_DT || e.tag == GUMBO_TAG_DD || e.tag == GUMBO_TAG_DL ||
                      e.tag == GUMBO_TAG_A || e.tag == GUMBO_TAG_H3;
    if (held && e.start_pos.offset >= prefix && in_prefix_list(f.node))
      piece.outermost_holding = std::min(piece.outermost_holding, prefix_lists_open);
    switch (e.tag) {
      case GUMBO_TAG_H3:
        piece.steps.push_back({Step::NAME, text_of(n), {}});
        if (e.end_pos.offset >= size) piece.clean = false;
        cover(e.end_pos.offset, e.original_end_tag.length);
        continue;
      case GUMBO_TAG_A:
        piece.steps.push_back({Step::LINK, href_of(n), text_of(n)});
        if (!is_end_tag(e.original_end_tag, "a")) piece.clean = false;
        cover(e.end_pos.offset, e.original_end_tag.length);
        continue;
      case GUMBO_TAG_DL:
        // The prefix's lists were opened by the pieces before.
        if (e.start_pos.offset >= prefix) piece.steps.push_back({Step::OPEN, {}, {}});
        // The prefix holds each list in an item of the one around it; a list
        // anywhere else could leave the file's parse holding what the
        // prefix does not.
        if (!in_item_or_body(f.node)) piece.clean = false;
        break;
      default:
        break;
    }
    if (in_prefix_list(n)) ++prefix_lists_open;
    stack.push_back({n, 0});
  }
  return covered;
}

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

// A tree's arena, whose blocks are mapped on their own.
class Arena {
 public:
  std::pmr::monotonic_buffer_resource& get() { return arena_; }

 private:
  MappedBlocks blocks_;
  std::pmr::monotonic_buffer_resource arena_{&blocks_};
};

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
  Arena arena;
  const GumboNode* doc = parse(html.substr(0, kStart), arena.get());
  if (!doc || is_bookmark_file(doc->v.document)) return false;
  return !only_comments(doc);
}

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

bool starts_with_folded(std::string_view text, std::string_view lower) {
  if (text.size() < lower.size()) return false;
  for (size_t i = 0; i < lower.size(); ++i)
    if ((text[i] | 0x20) != lower[i]) return false;
  return true;
}

// Where the pieces of a large file begin: each at the first line, some
// `piece_bytes` after the one before, that starts with a <DT> (after
// blanks), where browsers' files are between two items of a list.
std::vector<size_t> piece_starts(std::string_view html, size_t piece_bytes) {
  std::vector<size_t> starts{0};
  for (size_t line = html.find('\n', piece_bytes); line != std::string_view::npos;) {
    size_t i = line + 1;
    while (i < html.size() && (html[i] == ' ' || html[i] == '\t')) ++i;
    if (starts_with_folded(html.substr(i), "<dt>")) {
      starts.push_back(line + 1);
      line = html.find('\n', line + 1 + piece_bytes);
    } else {
      line = html.find('\n', line + 1);
    }
  }
  return starts;
}

size_t count_folded(std::string_view text, std::string_view lower) {
  size_t n = 0;
  for (size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1))
    n += starts_with_folded(text.substr(at), lower);
  return n;
}

// How deep the file's lists nest, counted from its <dl> and </dl> tags
// alone: more than the parser could make of them, never less.
size_t list_nesting(std::string_view html) {
  const auto tag_at = [&](size_t at, std::string_view lower) {
    if (!starts_with_folded(html.substr(at), lower)) return false;
    const size_t after = at + lower.size();
    return after == html.size() || blank(html[after]) || html[after] == '>' || html[after] == '/';
  };
  size_t depth = 0, deepest = 0;
  for (size_t at = html.find('<'); at != std::string_view::npos; at = html.find('<', at + 1)) {
    if (tag_at(at, "<dl")) {
      deepest = std::max(deepest, ++depth);
    } else if (depth > 0 && tag_at(at, "</dl")) {
      --depth;
    }
  }
  return deepest;
}

// A piece that closes more lists than this is read with the whole file.
constexpr size_t kMostLevels = 1024;

Piece read_piece(std::string_view html, bool first, bool last) {
  Piece piece;
  Arena arena;
  // In the arena too: a megabyte freed on the heap stays there.
  std::pmr::string text(&arena.get());
  if (!first) {
    // One list more than the piece could close, each in an item of the one
    // around it, as a folder's list is: what follows its last </dl> is
    // still in a list, as it is in the file where the list around the one
    // it closed is open. An item's end tag could close an item the prefix
    // does not hold as the file did (a description's).
    const size_t levels = count_folded(html, "</dl") + 1;
    if (levels > kMostLevels || count_folded(html, "</dt") || count_folded(html, "</dd")) {
      piece.clean = false;
      return piece;
    }
    text = "<!DOCTYPE NETSCAPE-Bookmark-file-1><DL>";
    for (size_t i = 1; i < levels; ++i) text += "<DT><DL>";
    piece.prefix_lists = levels;
  }
  const size_t prefix = text.size();
  text += html;
  const GumboNode* doc = parse(text, arena.get());
  if (!doc || !is_bookmark_file(doc->v.document)) {
    piece.clean = false;
    return piece;
  }
  piece.parsed = true;
  const size_t covered = walk(doc, prefix, text.size(), piece);
  // What follows the last piece is the end of the file: what it leaves
  // after its last token cannot differ.
  if (!last)
    for (size_t i = covered; i < text.size() && piece.clean; ++i) piece.clean = blank(text[i]);
  return piece;
}

// A large bookmark file parsed in pieces side by side, which takes a
// fraction of the time and memory of one tree of the whole. False, with
// nothing in `out`, when a piece shows the file is not laid out as
// browsers write it (a comment, a tag or an open link across the end of a
// piece, or more lists closed than were open): such a file is read whole.
//
// The steps of the pieces, one after another, are the steps of the whole
// file's tree, because at each piece's start the whole parse and the
// piece's own parse are in the same state but for lists further out, which
// the piece cannot reach. Each rule of the HTML5 algorithm that makes it so:
// - Tokens. The tokenizer's state at a byte depends only on the bytes
//   before it, and between two tags outside a comment it is the data state.
//   A piece ends only where its parse kept every token whole and left
//   nothing after the last one but blanks (`clean`), and the next piece
//   begins at a line that starts with "<DT>".
// - Mode. The bookmark file's DOCTYPE sets the document's quirks mode,
//   which changes how a <p> meets a <table>; every prefix carries the same
//   DOCTYPE. Its first <DL> makes the html, head and body elements and
//   leaves the parser "in body", where the whole file's parse is too.
// - Open elements. A <dt> start tag closes an open <dt> or <dd> of its list
//   and any <p> in button scope, and stops at the <dl> (a special element).
//   So at a piece's <DT> both parses hold html, body and lists each inside
//   an item of the one around it, once open <p> and items are closed: that
//   is what the prefix "<DL><DT><DL>..." opens, when every list of the file
//   stands in an item or in the body; a piece with a list anywhere else is
//   unclean. Any other element open at
//   a piece's end (a table, a template, a title whose text runs on) makes it
//   unclean.
// - Formatting. The parser reopens a formatting element (<b>, <a>, ...)
//   that was closed by anything but its own end tag at the next text or
//   start tag; in a piece every one must end with its own end tag, so that
//   the list of active formatting elements is empty where the next begins.
// - End tags. A </dl> closes the innermost open list, with the items and
//   paragraphs inside it, and is ignored when no list is open. The prefix
//   opens one list more than the piece has </dl> tags, so that it never
//   runs out and what follows the last one is still in a list; what the
//   piece closed of its prefix must have been open in the file
//   (`prefix_closed`), or the whole parse would have ignored a </dl> that
//   the piece obeyed, and a list of the prefix that the file had not open
//   must hold nothing of the piece (`outermost_holding`), which the file
//   holds outside its lists. A </dt> or </dd> could close an item the prefix
//   holds differently from the file (a <dd>'s), so a piece with one goes
//   to the whole parse.
// - Lists and names. Where a folder's <DL> ends up, inside its <DT> or
//   beside it, differs with the items before it, and the steps do not
//   depend on it (see Folders).
bool read_in_pieces(std::string_view html, size_t piece_bytes, FileRead& out) {
  const std::vector<size_t> starts = piece_starts(html, piece_bytes);
  if (starts.size() < 2) return false;
  const auto piece_at = [&](size_t i) {
    const size_t end = i + 1 < starts.size() ? starts[i + 1] : html.size();
    return html.substr(starts[i], end - starts[i]);
  };
  const size_t workers = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 14);
  std::deque<std::future<Piece>> running;
  size_t next = 0;
  const auto start_more = [&] {
    while (next < starts.size() && running.size() < workers) {
      // Where no thread can be had, the piece is read when it is waited for.
      running.push_back(std::async(std::launch::async | std::launch::deferred, read_piece, piece_at(next),
                                   next == 0, next + 1 == starts.size()));
      ++next;
    }
  };
  Folders folders(out);
  bool whole = true;
  start_more();
  while (!running.empty()) {
    Piece piece = running.front().get();
    running.pop_front();
    if (!whole) continue;
    // What the piece closed of its prefix must have been open in the file
    // where the piece begins: its open lists and the items between them.
    const size_t lists = folders.open_lists();
    const size_t open = lists == 0 ? 0 : 2 * lists - 1;
    // The prefix's lists further out than the file's open ones must hold
    // nothing of the piece.
    const size_t beyond_file = piece.prefix_lists > lists ? piece.prefix_lists - lists : 0;
    if (!piece.parsed || !piece.clean || piece.prefix_closed > open || piece.outermost_holding <= beyond_file) {
      whole = false;
      next = starts.size();  // the pieces already running are waited for
      continue;
    }
    for (Step& step : piece.steps) folders.step(step);
    start_more();
  }
  if (!whole) {
    out = {};
    return false;
  }
  folders.end();
  return true;
}
}  // namespace

FileRead read_bookmark_file(std::string_view html, bool any_html, size_t piece_bytes) {
  FileRead result;
  // A byte-order mark is the encoding's, not the document's: a browser
  // decodes it away before the DOCTYPE is looked for.
  if (html.starts_with("\xef\xbb\xbf")) html.remove_prefix(3);
  if (!any_html && start_refuses(html)) {
    result.status = FileReadStatus::NOT_A_BOOKMARK_FILE;
    return result;
  }
  if (list_nesting(html) > kMostNesting) {
    result.status = FileReadStatus::TOO_DEEP;
    return result;
  }
  if (read_in_pieces(html, piece_bytes, result)) {
    result.in_pieces = true;
    return result;
  }
  Arena arena;
  const GumboNode* doc = parse(html, arena.get());
  if (!doc) {
    result.status = FileReadStatus::PARSE_FAILED;
    return result;
  }
  if (is_bookmark_file(doc->v.document)) {
    Piece whole;
    walk(doc, 0, html.size(), whole);
    Folders folders(result);
    for (Step& step : whole.steps) folders.step(step);
    folders.end();
  } else if (any_html) {
    links_of(doc, result);
  } else {
    result.status = FileReadStatus::NOT_A_BOOKMARK_FILE;
  }
  return result;
}
