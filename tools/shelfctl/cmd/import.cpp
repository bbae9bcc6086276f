#include "platform/step_status.h"
#include "store/bm_file.h"
#include "tools/shelfctl/cmd/import.h"
#include "tools/shelfctl/cmd/all_commands.h"
#include "tools/shelfctl/counted.h"
#include "tools/shelfctl/formats/import_merge.h"
#include "tools/shelfctl/formats/json_text.h"
#include "tools/shelfctl/read_store.h"

namespace {
// A hand edit could keep changing the file; after this many rounds the
// import gives up rather than spin.
constexpr int kRounds = 5;

// Each count with its own words, or as JSON for a script.
std::string summary_of(const ImportCounts& c, const ImportSource& source, bool json) {
  const size_t skipped = c.skipped + source.read.links_skipped;
  if (json) {
    std::string j = "{";
    append_json_field(j, "duplicates", c.duplicates);
    append_json_field(j, "folders_too_deep", source.read.deep_folders);
    append_json_field(j, "sections_added", c.sections_added);
    append_json_field(j, "skipped", skipped);
    append_json_field(j, "source", source.name);
    append_json_field(j, "urls_added", c.urls_added);
    return j + "}\n";
  }
  std::string s = "imported: " + plural(c.sections_added, "section", "sections") + " added, " +
                  plural(c.urls_added, "URL", "URLs") + " added, " +
                  plural(c.duplicates, "duplicate", "duplicates") + " left out, " +
                  plural(skipped, "URL", "URLs") + " skipped";
  if (source.read.deep_folders > 0)
    s += ", " + plural(source.read.deep_folders, "folder", "folders") + " nested deeper than " +
         std::to_string(kMaxFolderDepth) + " merged into the folder around it";
  return s + "\n";
}
}  // namespace

int import_bookmarks(const std::string& bm_path, const ImportOptions& options, CommandIo& io, FileOps& fs) {
  ImportSource source;
  if (const StepStatus s = read_import_source(options, fs, source); !s.ok()) return command_failed(io, "", s);
  const auto* entries = &source.read.entries;
  const auto summary = [&](const ImportCounts& c) { return summary_of(c, source, options.json); };
  if (options.from != Browser::NONE && !options.json) io.out += "reading " + source.name + "\n";

  // Writers take turns from the load to the save: a server that adds a
  // bookmark meanwhile waits for the import, or the import for it.
  const WriterLock lock(fs, bm_path);
  if (!lock.held()) return command_failed(io, "cannot save " + bm_path, lock.status());
  BmStore probe;
  probe.bm_path = bm_path;
  // The server would convert an old HTML file at its next request; the
  // import starts from what that request would load.
  if (bm_convert_old(probe, lock, fs) != CONVERT_OK)
    return command_failed(io, "cannot convert the old bookmarks file next to " + bm_path);

  // A hand edit takes no lock: the save goes ahead only over the file the
  // merge started from, and otherwise the import starts again.
  for (int round = 0; round < kRounds; ++round) {
    FileSeen loaded;
    if (const StepStatus s = look_at(fs, bm_path, loaded); !s.ok())
      return command_failed(io, "cannot read " + bm_path, s);
    BmStore store;
    store.bm_path = bm_path;
    if (loaded.exists) {
      if (bm_load(store, fs) != LOAD_OK) return command_failed(io, "cannot read " + bm_path);
      if (!same_file(store.last_file, loaded.id)) continue;
      // The save refuses such a file; the lines are named first.
      if (!holds_every_line(store, fs, io))
        return command_failed(io, "nothing imported: a save would lose those lines; mend them first (shelfctl edit)");
    }
    const ImportCounts counts = merge_entries(store, *entries);
    if (counts.sections_added == 0 && counts.urls_added == 0) {
      io.out += summary(counts);
      return kExitOk;
    }
    switch (bm_save(store, lock, loaded, fs)) {
      case SAVE_OK:
        io.out += summary(counts);
        return kExitOk;
      case SAVE_FAILED:
        return command_failed(io, "cannot save " + bm_path);
      case SAVE_STALE:
        io.err += shelfctl_line(bm_path + " changed during the import; merging again");
        break;
    }
  }
  return command_failed(io, bm_path + " kept changing during the import; nothing was imported");
}

namespace {
constexpr std::string_view kName = "import";
constexpr Option kOptions[] = {{"--json", ""}, {"--any-html", ""}, {"--from", "BROWSER"}};

int run(const Args& args, ShelfEnv& env, CommandIo& io) {
  ImportOptions import;
  import.any_html = args.has("--any-html");
  import.json = args.has("--json");
  import.home = env.home;
  import.temp_dir = env.temp_dir;
  if (const auto from = args.value("--from")) {
    if (*from == "chromium") {
      import.from = Browser::CHROMIUM;
    } else if (*from == "firefox") {
      import.from = Browser::FIREFOX;
    } else {
      return usage_error(io, kName, "--from takes chromium or firefox");
    }
    if (args.words.size() > 1) return usage_error(io, kName, "import --from takes at most one profile folder");
    if (!args.words.empty()) import.file = args.words[0];
  } else {
    if (args.words.size() != 1) return usage_error(io, kName, "import takes one file (- for standard input)");
    import.file = args.words[0];
  }
  return import_bookmarks(env.bm_path(), import, io, env.fs);
}
}  // namespace

extern const Command kImportCommand{
    kName,
    "  import FILE       merge a bookmark file that a browser exported (- : stdin)\n"
    "  import --from chromium|firefox [PROFILE-DIR]\n"
    "                    merge the bookmarks of a browser's profile",
    "usage: shelfctl import FILE [--json] [--any-html]\n"
    "       shelfctl import --from chromium|firefox [PROFILE-DIR] [--json]\n"
    "\n"
    "Merges a bookmark file that a browser exported (- reads standard input),\n"
    "or the bookmarks of a browser's profile, by default the one the browser\n"
    "starts with. The bookmarks file before it becomes ~/.morvu/bm.txt.bak\n"
    "when it is larger than 256 bytes.\n"
    "\n"
    "options:\n"
    "  --from BROWSER    chromium or firefox: read that browser's profile\n"
    "  --any-html        take the links of a page that is no bookmark file\n"
    "  --json            print the counts as a JSON object\n"
    "\n"
    "example:\n"
    "  shelfctl import ~/Downloads/bookmarks.html\n",
    kOptions,
    run,
};
