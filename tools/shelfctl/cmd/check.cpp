/*
 * Visits the web addresses among the bookmarks, reports how they answered, and on request writes
 * the new addresses of moved ones back. run settles the options before a request goes out, gathers
 * the chosen bookmarks into one vector of Visited, passes their addresses to check_links and files
 * the results by index. The vector may be sorted only after that, because the index is what ties a
 * result to its bookmark. The report is then built from the sorted vector, and fix_moved uses the
 * same vector to find what to replace, matching by address rather than by key.
 */
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <set>


#include "tools/shelfctl/cmd/all_commands.h"
#include "tools/shelfctl/counted.h"
#include "tools/shelfctl/formats/json_text.h"
#include "tools/shelfctl/health/link_check.h"
#include "tools/shelfctl/edit_session.h"
#include "tools/shelfctl/read_store.h"

namespace {
constexpr std::string_view kName = "check";
constexpr Option kOptions[] = {{"--section", "TITLE"}, {"--timeout", "SECONDS"}, {"--jobs", "N"},
                                   {"--json", ""},         {"--fix-moved", ""},       {"--yes", ""}};
using Clock = std::chrono::steady_clock;

// Holds its own copies of the texts, so it does not depend on the store it was gathered from. The
// result stays at its default until check_links has returned.
struct Visited {
  std::string section;
  std::string title;
  std::string url;
  LinkResult result;
};

// A line on the terminal that each finished address redraws, at most ten
// times a second; gone once the check is done.
class ProgressLine {
 public:
  ProgressLine(FileOps& fs, size_t total) : fs_(fs), total_(total), start_(Clock::now()) {}
  ~ProgressLine() { put("\r\033[K"); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // done must be at least 1, since the time for each address is the elapsed time divided by it.
  // The call where done reaches the total is drawn even within the 100 ms pause, so the last count
  // is not skipped.
  void show(size_t done, size_t problems) {
    const Clock::time_point now = Clock::now();
    if (done < total_ && now - shown_ < std::chrono::milliseconds(100)) return;
    shown_ = now;
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    const double each = elapsed / static_cast<double>(done);
    // Adding 0.999 before the cut to a whole number rounds up in nearly all cases: 3 of 10 done
    // after 1 s gives 7 * 0.333 = 2.33 s, which becomes 3.33 and shows as 3.
    const auto left = static_cast<long long>(each * static_cast<double>(total_ - done) + 0.999);
    // Going back to the first column and erasing the line first keeps the tail of a longer text
    // from showing behind a shorter one.
    put("\r\033[Kchecked " + std::to_string(done) + "/" + std::to_string(total_) + ", " +
        plural(problems, "problem", "problems") + ", about " + std::to_string(left) + " s left");
  }

 private:
  // A failed write is ignored on purpose: progress is an extra and must not change the outcome of
  // the check.
  void put(const std::string& text) { (void)!fs_.write(STDERR_FILENO, text.data(), text.size()); }

  FileOps& fs_;
  size_t total_;
  Clock::time_point start_;
  Clock::time_point shown_{};
};

std::string table_line(const Visited& v) {
  std::string line;
  for (const std::string_view field :
       {std::string_view(v.section), status_name(v.result.status), std::string_view(v.title), std::string_view(v.url),
        std::string_view(v.result.detail)}) {
    if (!line.empty()) line += '\t';
    // Tabs separate the columns, so one inside a title or detail becomes a space; otherwise a
    // script that splits the line would see a column too many.
    for (char c : field) line += c == '\t' ? ' ' : c;
  }
  return line + "\n";
}

std::string json_line(const Visited& v) {
  std::string item = "{";
  append_json_field(item, "url", v.url);
  append_json_field(item, "section", v.section);
  append_json_field(item, "title", v.title);
  append_json_field(item, "status", status_name(v.result.status));
  append_json_field(item, "detail", v.result.detail);
  return item + "}\n";
}

std::string counts_line(const std::vector<Visited>& visited, size_t skipped) {
  size_t n[4] = {};
  // The status serves as the index, so the enum must keep the values ok 0, moved 1, gone 2 and
  // error 3; a new status needs a larger array and its own words below.
  for (const Visited& v : visited) ++n[static_cast<int>(v.result.status)];
  return "checked " + plural(visited.size(), "bookmark", "bookmarks") + ": " + std::to_string(n[0]) + " ok, " +
         std::to_string(n[1]) + " moved, " + std::to_string(n[2]) + " gone, " +
         plural(n[3], "error", "errors") + "; " + std::to_string(skipped) + " skipped (not http or https)\n";
}

bool asked_yes(FileOps& fs, CommandIo& io, const std::string& question) {
  // What was listed so far goes out before the question.
  if (!io.out.empty()) {
    (void)!fs.write(STDOUT_FILENO, io.out.data(), io.out.size());
    // Emptied because the text has just been written; left in place, it would still be waiting in
    // io.out as output to come.
    io.out.clear();
  }
  (void)!fs.write(STDERR_FILENO, question.data(), question.size());
  // Read a byte at a time so that nothing after the newline is consumed. End of input or a failed
  // read also ends the answer, and if nothing was typed before it, that means no.
  std::string answer;
  char c = 0;
  while (fs.read(STDIN_FILENO, &c, 1) == 1 && c != '\n') answer += c;
  return answer == "y" || answer == "Y" || answer == "yes";
}

// Replaces every moved address, in the file as it is now, after listing
// what changes; kExitOk, or kExitFailed when it could not be saved.
int fix_moved(const std::vector<Visited>& visited, bool yes, ShelfEnv& env, CommandIo& io) {
  // Old address to new. Two bookmarks with the same address share one entry here but count as two
  // in moved and get a line each in the listing.
  std::map<std::string, std::string> moves;
  std::string listing;
  size_t moved = 0;
  for (const Visited& v : visited)
    if (v.result.status == LinkStatus::MOVED) {
      moves[v.url] = v.result.detail;
      listing += "  " + v.section + "\t" + v.title + "\t" + v.url + " -> " + v.result.detail + "\n";
      ++moved;
    }
  if (moves.empty()) {
    io.out += "no bookmark has moved; nothing to change\n";
    return kExitOk;
  }
  io.out += "changing the address of " + plural(moved, "bookmark", "bookmarks") + ":\n" + listing;
  // Declining returns kExitOk, so run goes on to report the status of the check itself. With --yes
  // the question is skipped and the listing stays in io.out.
  if (!yes && !asked_yes(env.fs, io, "Change them in " + env.bm_path() + "? [y/N] ")) {
    io.out += "nothing changed\n";
    return kExitOk;
  }
  return change_bookmarks(
      env,
      [&](BmStore& store, CommandIo& said) {
        // The keys are collected first and the addresses set afterwards, so the store is not
        // changed while for_each_url walks it. The pointers lead into moves, which stays unchanged
        // during this call.
        std::vector<std::pair<int, const std::string*>> keys;
        store.for_each_url([&](const BmUrl& u) {
          // An address that was edited since the check no longer matches and is left as it is.
          if (const auto it = moves.find(std::string(u.url())); it != moves.end()) keys.emplace_back(u.key, &it->second);
        });
        for (const auto& [key, to] : keys) store.url_set_url(key, *to);
        said.out += keys.empty() ? "the moved addresses are no longer in " + env.bm_path() + "; nothing changed\n"
                                 : "changed the address of " + plural(keys.size(), "bookmark", "bookmarks") + " in " +
                                       env.bm_path() + "\n";
        return kExitOk;
      },
      io);
}

int run(const Args& args, ShelfEnv& env, CommandIo& io) {
  if (!args.words.empty()) return usage_error(io, kName, "check takes no arguments");
  CheckSettings settings;
  if (const auto t = args.value("--timeout")) {
    const auto v = number_in(*t, 1, 86400);
    if (!v) return usage_error(io, kName, "--timeout needs a whole number of seconds from 1 to 86400");
    settings.timeout = std::chrono::seconds(*v);
  }
  if (const auto j = args.value("--jobs")) {
    const auto v = number_in(*j, 1, 256);
    if (!v) return usage_error(io, kName, "--jobs needs a whole number from 1 to 256");
    settings.jobs = *v;
  }
  const bool fix = args.has("--fix-moved"), yes = args.has("--yes");
  if (yes && !fix) return usage_error(io, kName, "--yes goes with --fix-moved");
  // Refused here, before the visits, rather than after a long check that could then not ask its
  // question.
  if (fix && !yes && isatty(STDIN_FILENO) == 0)
    return usage_error(io, kName, "--fix-moved needs --yes when there is no terminal to ask");

  const auto read = read_store(env.fs, env.bm_path(), io);
  if (!read) return kExitFailed;
  const BmStore& store = *read;
  const std::vector<std::string> wanted = args.values("--section");
  // Starts with the titles asked for and loses those the loop meets; what remains names no
  // section. Being a set, it holds a repeated --section once.
  std::set<std::string> unseen(wanted.begin(), wanted.end());
  std::vector<Visited> visited;
  size_t skipped = 0;
  const SectionGroups groups(store);
  for (size_t i = 0; i < store.sections().size(); ++i) {
    const std::string& section = store.sections()[i].title;
    // Without --section, wanted is empty and no section is passed over. Sections that share a
    // wanted title are all taken.
    if (!wanted.empty() && std::find(wanted.begin(), wanted.end(), section) == wanted.end()) continue;
    unseen.erase(section);
    for (const BmUrl* u : groups.urls_of(i)) {
      if (is_web_address(u->url()))
        visited.push_back({section, std::string(u->title()), std::string(u->url()), {}});
      else
        ++skipped;
    }
  }
  // Reported before the first request, so a mistyped title costs no waiting. When several are
  // unknown, the first in sorted order is named.
  if (!unseen.empty()) return usage_error(io, kName, "no section is titled " + *unseen.begin());

  std::vector<std::string> urls;
  for (const Visited& v : visited) urls.push_back(v.url);
  {
    // The inner block ends the progress line's life, and its destructor erases it, before
    // fix_moved can put a question on the same terminal. It stays unset when standard error is no
    // terminal or there is nothing to visit.
    std::optional<ProgressLine> line;
    if (isatty(STDERR_FILENO) != 0 && !urls.empty()) line.emplace(env.fs, urls.size());
    const auto results = check_links(urls, settings, [&](size_t done, size_t problems) {
      if (line) line->show(done, problems);
    });
    // Relies on check_links returning one result for each address, in the order given.
    for (size_t i = 0; i < visited.size(); ++i) visited[i].result = results[i];
  }
  // Stable, so bookmarks of one section keep the order in which they were gathered.
  std::stable_sort(visited.begin(), visited.end(),
                   [](const Visited& a, const Visited& b) { return a.section < b.section; });

  bool problems = false;
  for (const Visited& v : visited) {
    // A moved bookmark still leads to its page, so it does not make the exit status a failure.
    const bool problem = v.result.status == LinkStatus::GONE || v.result.status == LinkStatus::ERROR;
    problems |= problem;
    // JSON gets a line for ok bookmarks too, whereas the table leaves them out and relies on the
    // counts to mention them.
    if (args.has("--json"))
      io.out += json_line(v);
    else if (v.result.status != LinkStatus::OK)
      io.out += table_line(v);
  }
  if (!args.has("--json")) io.out += counts_line(visited, skipped);
  const int status = problems ? kExitFailed : kExitOk;
  // A failed save decides the exit status. After a successful one the status of the check stands,
  // so a gone bookmark still gives kExitFailed.
  if (fix && fix_moved(visited, yes, env, io) != kExitOk) return kExitFailed;
  return status;
}
}  // namespace

extern const Command kCheckCommand{
    kName,
    "  check             visit every http and https bookmark and report those gone",
    "usage: shelfctl check [--section TITLE] [--timeout SECONDS] [--jobs N] [--json]\n"
    "                      [--fix-moved [--yes]]\n"
    "\n"
    "Visits the address of every bookmark, or of those of a section, and\n"
    "prints, sorted by section, those that are not ok (section, status,\n"
    "title, address, detail, separated by tabs), then a count of each kind:\n"
    "  ok      the page answers\n"
    "  moved   a permanent redirect; the detail is the new address\n"
    "  gone    the page answers 404 or 410\n"
    "  error   another 4xx or 5xx answer, a host that cannot be resolved, a\n"
    "          connection refused, TLS, a timeout; the detail is why\n"
    "Only http and https addresses are visited; the others are counted as\n"
    "skipped. HEAD is asked first, GET when the server refuses HEAD, and up\n"
    "to 5 redirects are followed. Nothing is changed unless --fix-moved is\n"
    "given. On a terminal a line on standard error shows the progress.\n"
    "\n"
    "options:\n"
    "  --section TITLE   only the bookmarks of that section (repeatable)\n"
    "  --timeout SECONDS seconds for each bookmark (default 10)\n"
    "  --jobs N          requests at a time (default 16), at most 2 to a host\n"
    "  --json            print a JSON object a line for every bookmark visited,\n"
    "                    with the keys url, section, title, status and detail\n"
    "  --fix-moved       list the moved bookmarks, then replace their addresses\n"
    "                    with the new ones (asks first on a terminal)\n"
    "  --yes             change them without asking; needed without a terminal\n"
    "\n"
    "exit status: 0 every bookmark visited is ok or moved; 1 one is gone or\n"
    "an error, or the file could not be read or saved; 2 usage error.\n"
    "\n"
    "example:\n"
    "  shelfctl check --section News --timeout 5\n",
    kOptions,
    run,
};
