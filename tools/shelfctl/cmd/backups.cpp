/*
 * Lists the backups by loading each one and counting what it holds. backups_of collects names and
 * paths, and list_backups turns them into tab-separated lines or JSON. The list is built in a
 * local string and reaches `io` only at the end, so one unreadable backup gives an error and no
 * partial list.
 */
#include "platform/step_status.h"
#include "store/bm_file.h"
#include "store/daily_backups.h"
#include "tools/shelfctl/cmd/backups.h"
#include "tools/shelfctl/cmd/all_commands.h"
#include "tools/shelfctl/formats/json_text.h"
#include "tools/shelfctl/read_store.h"

namespace {
constexpr std::string_view kBak = "bak";

// `name` is what the listing shows, `path` is what gets loaded.
struct Backup {
  std::string name;  // a date, or "bak"
  std::string path;
};

// Every backup there is: the daily ones oldest first, then bm.txt.bak.
std::optional<std::vector<Backup>> backups_of(const std::string& bm_path, FileOps& fs, CommandIo& io) {
  std::vector<std::string> dates;
  if (const StepStatus s = daily_backup_dates(fs, bm_path, dates); !s.ok()) {
    command_failed(io, "cannot read " + backups_dir(bm_path), s);
    return std::nullopt;
  }
  std::vector<Backup> all;
  for (const std::string& d : dates) all.push_back({d, daily_backup_path(bm_path, d)});
  FileSeen bak;
  // bm.txt.bak is optional: it is left out without an error when it does not exist or look_at
  // fails, whereas a failure to read the daily dates ends the command.
  if (look_at(fs, bm_path + ".bak", bak).ok() && bak.exists) all.push_back({std::string(kBak), bm_path + ".bak"});
  return all;
}
}  // namespace

int list_backups(const std::string& bm_path, bool json, CommandIo& io, FileOps& fs) {
  const auto all = backups_of(bm_path, fs, io);
  if (!all) return kExitFailed;
  std::string out = json ? "[\n" : "";
  bool first = true;
  for (const Backup& b : *all) {
    // A new store for each backup keeps the counts of one from running into the next.
    BmStore store;
    store.bm_path = b.path;
    if (bm_load(store, fs) != LOAD_OK) return command_failed(io, "cannot read " + b.path);
    // Called for what it reports through `io`; its result does not stop the listing.
    holds_every_line(store, fs, io);
    const size_t sections = store.section_count(), urls = store.url_count();
    const auto bytes = static_cast<uint64_t>(store.last_file.size);
    if (json) {
      // The separator goes before every object but the first, so no comma trails the last one.
      out += first ? "  {" : ",\n  {";
      append_json_field(out, "bytes", bytes);
      append_json_field(out, "date", b.name);
      append_json_field(out, "sections", sections);
      append_json_field(out, "urls", urls);
      out += '}';
    } else {
      out += b.name + "\t" + std::to_string(sections) + "\t" + std::to_string(urls) + "\t" + std::to_string(bytes) +
             "\n";
    }
    first = false;
  }
  // With no backups the output is "[", a line feed, "]" and a line feed, still a valid array.
  // Otherwise the last object has no line feed yet, so one is added before the bracket.
  if (json) out += first ? "]\n" : "\n]\n";
  io.out += out;
  return kExitOk;
}

namespace {
constexpr Option kOptions[] = {{"--json", ""}};

int run(const Args& args, ShelfEnv& env, CommandIo& io) {
  if (!args.words.empty()) return usage_error(io, "backups", "backups takes no arguments");
  // The path and file operations come from `env`, so list_backups depends on no global state.
  return list_backups(env.bm_path(), args.has("--json"), io, env.fs);
}
}  // namespace

extern const Command kBackupsCommand{
    "backups",
    "  backups           list the daily backups and bm.txt.bak",
    "usage: shelfctl backups [--json]\n"
    "\n"
    "Lists the backups: one for each of the last 15 days with saves\n"
    "(~/.morvu/backups/bm-DATE.txt), then bm.txt.bak as \"bak\": date,\n"
    "sections, URLs and bytes, separated by tabs.\n"
    "\n"
    "options:\n"
    "  --json            print a JSON array of objects with the keys date,\n"
    "                    sections, urls and bytes\n"
    "\n"
    "example:\n"
    "  shelfctl backups\n",
    kOptions,
    run,
};
