/*
 * Picks one of three readers by the browser chosen; each puts the name and the result of its read
 * into the source, and read_import_source() then judges that result. A reader returns early when
 * the input cannot be read at all, while a parse that went wrong comes back as a status inside the
 * result. The name is set before the read, since later refusals quote it.
 */
#include "tools/shelfctl/formats/import_source.h"

#include <sys/stat.h>

#include "tools/shelfctl/failure.h"
#include "tools/shelfctl/formats/chromium_bookmarks.h"
#include "tools/shelfctl/formats/firefox_bookmarks.h"
#include "tools/shelfctl/formats/read_input.h"

namespace {
constexpr const char* kImportStep = "[import]";

StepStatus refused(std::string text) { return step_refused(kImportStep, std::move(text)); }

// A read that failed is told with what could not be read; one refused
// (too large) in its own words.
StepStatus unread(const StepStatus& s) { return refused(s.text.empty() ? failure_text("cannot read", s) : s.text); }

// The profile's file: `file` in the folder given, or the file itself.
std::string in_profile(FileOps& files, const std::string& given, const char* file) {
  struct stat st {};
  // A path that stat() cannot find is taken for a folder: a missing "/p" becomes "/p/Bookmarks",
  // and it is left to the read that follows to report it.
  if (files.stat(given.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) return given;
  return given + "/" + file;
}

StepStatus from_file(const ImportOptions& o, FileOps& files, ImportSource& source) {
  source.name = o.file == "-" ? "standard input" : o.file;
  InputText text;
  if (const StepStatus s = read_input(files, o.file, text); !s.ok()) return unread(s);
  source.read = read_bookmark_file(text.view(), o.any_html);
  // Told here rather than with the other statuses, because only this source has --any-html to
  // offer as a way out.
  if (source.read.status == FileReadStatus::NOT_A_BOOKMARK_FILE)
    return refused(source.name +
                   " is not a bookmark file: it does not begin with <!DOCTYPE NETSCAPE-Bookmark-file-1> "
                   "(--any-html takes the links of any HTML page)");
  return {};
}

StepStatus from_chromium(const ImportOptions& o, FileOps& files, ImportSource& source) {
  const std::string profile = o.file.empty() ? chromium_default_profile(files, o.home) : o.file;
  source.name = in_profile(files, profile, "Bookmarks");
  InputText text;
  // The hint to name a folder is added only when the default profile was tried; a user who gave a
  // path has already done so.
  if (const StepStatus s = read_input(files, source.name, text); !s.ok())
    return refused(unread(s).text + (o.file.empty() ? " (name the profile's folder: import --from chromium DIR)" : ""));
  source.read = read_chromium_bookmarks(std::move(text));
  return {};
}

StepStatus from_firefox(const ImportOptions& o, FileOps& files, ImportSource& source) {
  std::string profile = o.file;
  if (profile.empty()) {
    const auto found = firefox_default_profile(files, o.home);
    if (!found)
      return refused("no Firefox profile found: " + o.home + "/.mozilla/firefox/profiles.ini names none " +
                     "(name the profile's folder: import --from firefox DIR)");
    profile = *found;
  }
  source.name = in_profile(files, profile, "places.sqlite");
  // The status is passed on as it is, without unread(): the reader's refusals already carry their
  // own words.
  return read_firefox_bookmarks(files, o.temp_dir, source.name, source.read);
}
}  // namespace

StepStatus read_import_source(const ImportOptions& o, FileOps& files, ImportSource& source) {
  const StepStatus read = o.from == Browser::CHROMIUM  ? from_chromium(o, files, source)
                          : o.from == Browser::FIREFOX ? from_firefox(o, files, source)
                                                       : from_file(o, files, source);
  // Has to come first: after a failed read, source.read may still be in its initial state, and the
  // checks below would tell the user the wrong reason.
  if (!read.ok()) return read;
  if (source.read.status == FileReadStatus::NOT_UTF8)
    return refused(source.name + " is not UTF-8 from line " + std::to_string(source.read.bad_line) + " (byte " +
                   std::to_string(source.read.bad_byte) + ") on; nothing was imported");
  if (source.read.status == FileReadStatus::TOO_DEEP)
    return refused(source.name + " nests its folders deeper than " + std::to_string(kMostNesting) +
                   " lists; nothing was imported");
  if (source.read.status == FileReadStatus::PARSE_FAILED)
    return refused(source.name + " could not be read through; nothing was imported");
  // Folders are entries too, so a file with folders but no bookmarks passes this check.
  if (source.read.entries.empty()) return refused(source.name + " holds no bookmarks or folders; nothing was imported");
  return {};
}
