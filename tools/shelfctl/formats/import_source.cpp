#include "tools/shelfctl/formats/import_source.h"

#include <sys/stat.h>

#include "tools/shelfctl/formats/chromium_bookmarks.h"
#include "tools/shelfctl/formats/firefox_bookmarks.h"
#include "tools/shelfctl/formats/read_input.h"

namespace {
// The profile's file: `file` in the folder given, or the file itself.
std::string in_profile(const std::string& given, const char* file) {
  struct stat st {};
  if (stat(given.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) return given;
  return given + "/" + file;
}

std::optional<ImportSource> from_file(const ImportOptions& o, std::string& why) {
  ImportSource source{{}, o.file == "-" ? "standard input" : o.file};
  InputText text;
  if (auto failed = read_input(o.file, text)) {
    why = std::move(*failed);
    return std::nullopt;
  }
  source.read = read_bookmark_file(text.view(), o.any_html);
  if (source.read.status == FileReadStatus::NOT_A_BOOKMARK_FILE) {
    why = source.name +
          " is not a bookmark file: it does not begin with <!DOCTYPE NETSCAPE-Bookmark-file-1> "
          "(--any-html takes the links of any HTML page)";
    return std::nullopt;
  }
  return source;
}

std::optional<ImportSource> from_chromium(const ImportOptions& o, std::string& why) {
  const std::string profile = o.file.empty() ? chromium_default_profile(o.home) : o.file;
  ImportSource source{{}, in_profile(profile, "Bookmarks")};
  InputText text;
  if (auto failed = read_input(source.name, text)) {
    why = std::move(*failed);
    if (o.file.empty()) why += " (name the profile's folder: import --from chromium DIR)";
    return std::nullopt;
  }
  source.read = read_chromium_bookmarks(std::move(text));
  return source;
}

std::optional<ImportSource> from_firefox(const ImportOptions& o, FileOps& files, std::string& why) {
  std::string profile = o.file;
  if (profile.empty()) {
    const auto found = firefox_default_profile(o.home);
    if (!found) {
      why = "no Firefox profile found: " + o.home + "/.mozilla/firefox/profiles.ini names none " +
            "(name the profile's folder: import --from firefox DIR)";
      return std::nullopt;
    }
    profile = *found;
  }
  ImportSource source{{}, in_profile(profile, "places.sqlite")};
  auto read = read_firefox_bookmarks(files, source.name, why);
  if (!read) return std::nullopt;
  source.read = std::move(*read);
  return source;
}
}  // namespace

std::optional<ImportSource> read_import_source(const ImportOptions& o, FileOps& files, std::string& why) {
  auto source = o.from == Browser::CHROMIUM  ? from_chromium(o, why)
                : o.from == Browser::FIREFOX ? from_firefox(o, files, why)
                                             : from_file(o, why);
  if (!source) return std::nullopt;
  if (source->read.status == FileReadStatus::NOT_UTF8) {
    why = source->name + " is not UTF-8 from line " + std::to_string(source->read.bad_line) + " (byte " +
          std::to_string(source->read.bad_byte) + ") on; nothing was imported";
    return std::nullopt;
  }
  if (source->read.status == FileReadStatus::TOO_DEEP) {
    why = source->name + " nests its folders deeper than " + std::to_string(kMostNesting) +
          " lists; nothing was imported";
    return std::nullopt;
  }
  if (source->read.status == FileReadStatus::PARSE_FAILED) {
    why = source->name + " could not be read through; nothing was imported";
    return std::nullopt;
  }
  if (source->read.entries.empty()) {
    why = source->name + " holds no bookmarks or folders; nothing was imported";
    return std::nullopt;
  }
  return source;
}
