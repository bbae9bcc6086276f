#include <span>
#include <string_view>
#include <vector>

#include "pages/html_text.h"
#include "tools/shelfctl/formats/bookmark_file.h"

namespace {
std::vector<std::string_view> folder_names(std::string_view title) {
  std::vector<std::string_view> names;
  for (size_t at; (at = title.find(" / ")) != std::string_view::npos; title.remove_prefix(at + 3))
    names.push_back(title.substr(0, at));
  names.push_back(title);
  return names;
}

void indent(std::string& out, size_t depth) { out.append(4 * depth, ' '); }

class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) {}

  // Folders the section before left open are entered again when the titles
  // share them, but the section's own folder is always a new one: its URLs
  // then come after those of the sections before it, as in the file, and a
  // reader files them in the same order.
  void section(std::string_view title, std::span<const BmUrl* const> urls) {
    const std::vector<std::string_view> names = folder_names(title);
    size_t shared = 0;
    while (shared + 1 < names.size() && shared < open_.size() && open_[shared] == names[shared]) ++shared;
    close_to(shared);
    for (size_t i = shared; i < names.size(); ++i) open(names[i]);
    for (const BmUrl* u : urls) {
      indent(out_, open_.size() + 1);
      out_ += "<DT><A HREF=\"";
      append_html_escaped(out_, u->url());
      out_ += "\">";
      append_html_escaped(out_, u->title());
      out_ += "</A>\n";
    }
    // A folder that holds only folders reads back as no section, so an
    // empty section keeps its folder to itself.
    if (urls.empty()) close_to(open_.size() - 1);
  }

  void close_to(size_t depth) {
    while (open_.size() > depth) {
      open_.pop_back();
      indent(out_, open_.size() + 1);
      out_ += "</DL><p>\n";
    }
  }

 private:
  void open(std::string_view name) {
    indent(out_, open_.size() + 1);
    out_ += "<DT><H3>";
    append_html_escaped(out_, name);
    out_ += "</H3>\n";
    indent(out_, open_.size() + 1);
    out_ += "<DL><p>\n";
    open_.push_back(name);
  }

  std::string& out_;
  std::vector<std::string_view> open_;
};
}  // namespace

// The header and layout browsers write themselves, so that their importers
// take the file as one of their own exports.
std::string write_bookmark_file(const BmStore& store) {
  std::string out =
      "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
      "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n"
      "<TITLE>Bookmarks</TITLE>\n"
      "<H1>Bookmarks</H1>\n"
      "<DL><p>\n";
  const SectionGroups groups(store);
  Writer writer(out);
  for (size_t i = 0; i < store.sections().size(); ++i) writer.section(store.sections()[i].title, groups.urls_of(i));
  writer.close_to(0);
  out += "</DL><p>\n";
  return out;
}
