// shelfd_bench_table FILE...: reads the result lines of shelfd_bench,
// shelfd_e2e_page, shelfd_load_rss, shelfctl_import_bench,
// shelfctl_check_bench, shelfctl_merge_bench and shelfctl_floors_bench and
// prints the one summary table, with each target marked met or not met.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {
// Holds what the result files said until main prints it. Lines from several files add up here, and
// a later line for the same key replaces the earlier one. A missing key, an empty optional or a -1
// stands for something not measured. The maps keep sizes in numeric order, which the tables rely
// on for their rows.
struct Results {
  std::map<std::string, std::map<long, double>> ops;  // name -> size -> seconds
  std::map<std::string, std::map<long, std::string>> op_errors;
  // Names in the order they were first read, each once. The maps above sort by name, so this is
  // what lets ordered_ops show unlisted operations in the order they ran.
  std::vector<std::string> op_order;
  struct E2e {
    double best = 0, median = 0;  // seconds per request
    long bytes = 0;
  };
  // page -> size -> server -> timings, and page -> size -> "identical" or not
  std::map<std::string, std::map<long, std::map<std::string, E2e>>> e2e;
  std::map<std::string, std::map<long, std::string>> checks;
  std::optional<std::pair<double, double>> rss;  // peak, file size
  struct Chats {
    double median = 0, p99 = 0, max = 0;  // seconds per owner's chat
  };
  // The key is the whole load name, and listen_drops and owner_silent use the same string, so main
  // can join the three for one flood.
  std::map<std::string, Chats> chats;  // "quiet", "silent_120", "reset_64", "fin_64", "other_silent_300", "mix"
  std::map<std::string, long> listen_drops;                 // by flood
  std::map<std::string, std::pair<int, int>> owner_silent;  // by flood: closed, of
  // A count of connections. main divides it by 1000 as an integer, so 28500 is shown as "28k in
  // TW".
  std::optional<long> time_wait;
  std::optional<double> peer_check;  // seconds per lookup
  struct Import {
    long long file = 0;
    double import = 0, load = 0;  // seconds
    // Stays -1 until an import_rss line for the same size fills it, and main tests for a negative
    // peak before it judges memory.
    long long peak = -1;          // bytes
  };
  std::map<long, Import> imports;  // by bookmarks
  // Targets measured and judged by the program that printed them: target,
  // measured, limit and verdict, separated by tabs.
  std::vector<std::vector<std::string>> judged;
  struct Check {
    long bookmarks = 0, hosts = 0, requests = 0;
    double seconds = 0;
    // Keeps -1 when the line ends before this field, because a read at the end of the stream
    // leaves its target unchanged. main judges the time only for status 0.
    int status = -1;
  };
  std::optional<Check> check;
  struct Merge {
    long bookmarks = 0;
    long long ours = 0;              // bytes
    double merge = 0, git = -1;      // seconds; git -1: git is missing
    long long peak = -1;             // bytes
  };
  std::optional<Merge> merge;
};

// Takes one record a line and lets the first word choose the fields that follow. Lines that start
// with another word are passed over, so result lines may sit among other output. A file that
// cannot be opened yields no lines, and what it would have held counts as not measured.
void read_results(const char* path, Results& r) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream f(line);
    std::string kind, name;
    f >> kind;
    if (kind == "op") {
      long size = 0;
      // Read as text because the third field is either a time or the word "error": "op bm_load
      // 1000 0.0021" stores 0.0021 under size 1000. Anything other than "error" must start with a
      // number, since std::stod throws otherwise.
      std::string value;
      f >> name >> size >> value;
      // Must be asked before either map is written below. Afterwards the name would be found in
      // one of them, and op_order would stay empty.
      if (!r.ops.count(name) && !r.op_errors.count(name)) r.op_order.push_back(name);
      if (value == "error") {
        std::string msg;
        // Takes the rest of the line with the space that precedes it, which is why main prints the
        // message straight after a colon.
        std::getline(f, msg);
        r.op_errors[name][size] = msg;
      } else {
        r.ops[name][size] = std::stod(value);
      }
    } else if (kind == "e2e") {
      Results::E2e e;
      std::string page;
      long size = 0;
      f >> page >> size >> name >> e.best >> e.median >> e.bytes;
      r.e2e[page][size][name] = e;
    } else if (kind == "e2e_check") {
      std::string page, verdict;
      long size = 0;
      f >> page >> size >> verdict;
      r.checks[page][size] = verdict;
    } else if (kind == "owner_chats") {
      Results::Chats c;
      f >> name >> c.median >> c.p99 >> c.max;
      r.chats[name] = c;
    } else if (kind == "listen_drops") {
      long n = 0;
      f >> name >> n;
      r.listen_drops[name] = n;
    } else if (kind == "owner_silent") {
      int closed = 0, of = 0;
      f >> name >> closed >> of;
      r.owner_silent[name] = {closed, of};
    } else if (kind == "time_wait") {
      long n = 0;
      f >> n;
      r.time_wait = n;
    } else if (kind == "peer_check") {
      double t = 0;
      f >> t;
      r.peer_check = t;
    } else if (kind == "import") {
      long n = 0;
      f >> n;
      // Finds or creates the entry for this size. The import and import_rss lines may come in
      // either order, as each writes its own fields and leaves the other's alone.
      Results::Import& im = r.imports[n];
      f >> im.file >> im.import >> im.load;
    } else if (kind == "import_rss") {
      long n = 0;
      long long file = 0;
      f >> n;
      // The file size on this line is read and dropped. The ratios in main use the size from the
      // import line.
      f >> r.imports[n].peak >> file;
    } else if (kind == "row") {
      std::string rest;
      std::getline(f, rest);
      std::vector<std::string> cells;
      // Skips the one separator left after the word "row". The test for empty is needed because
      // substr(1) of an empty string throws. Cells are split at tabs so that they can contain
      // spaces.
      std::istringstream row(rest.substr(rest.empty() ? 0 : 1));
      for (std::string cell; std::getline(row, cell, '\t');) cells.push_back(cell);
      // main indexes cells 0 to 3 without a check, so a short row is padded with empty strings and
      // a long one is cut to four.
      cells.resize(4);
      r.judged.push_back(cells);
    } else if (kind == "check_links") {
      Results::Check c;
      f >> c.bookmarks >> c.hosts >> c.seconds >> c.status >> c.requests;
      r.check = c;
    } else if (kind == "merge") {
      Results::Merge m;
      f >> m.bookmarks >> m.ours >> m.merge >> m.git >> m.peak;
      r.merge = m;
    } else if (kind == "rss") {
      double peak = 0, file = 0;
      f >> peak >> file;
      r.rss = {{peak, file}};
    }
  }
}

// Three significant digits in a unit that keeps the number below 1000.
std::string duration(double s) {
  const char* unit = "s";
  double v = s;
  if (s < 1e-3) {
    v = s * 1e6;
    unit = "us";
  } else if (s < 1) {
    v = s * 1e3;
    unit = "ms";
  }
  char buf[32];
  // The decimals shrink as the number grows, to hold the width steady: 0.00235 s gives "2.35 ms",
  // 0.0456 s gives "45.6 ms" and 0.25 s gives "250 ms". Seconds are the largest unit, so 120 s
  // stays "120 s".
  std::snprintf(buf, sizeof buf, "%.*f %s", v < 10 ? 2 : v < 100 ? 1 : 0, v, unit);
  return buf;
}

std::string fixed(double v, int decimals) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

const char* verdict(bool met) { return met ? "met" : "NOT MET"; }

// The data grows tenfold between the two sizes, so strictly linear work gives 10 and the limit
// leaves a tenth more. The "<= 11" in the table header and in the target rows is literal text and
// has to change along with this value.
constexpr double kGrowth = 11;       // time(1M)/time(100k)
constexpr double kPageAt10k = 1.5;   // end-to-end page against the 64 KB baseline
constexpr double kPageLarger = 2;    // the same at 100k and 1M

// Shortens exact multiples only, so no two sizes share a label: 1000000 gives "1M", 10000 gives
// "10k", 1500000 gives "1500k" and 1500 stays "1500".
std::string size_label(long n) {
  if (n >= 1000000 && n % 1000000 == 0) return std::to_string(n / 1000000) + "M";
  if (n >= 1000 && n % 1000 == 0) return std::to_string(n / 1000) + "k";
  return std::to_string(n);
}

// Table order first, then anything else the results hold.
std::vector<std::string> ordered_ops(const Results& r) {
  // These names must match the ones in the op lines letter for letter. A renamed benchmark would
  // still be listed, but after the fixed ones.
  std::vector<std::string> order = {"bm_load", "bm_save", "send_bookmarks_page", "send_modify_page",
                                    "update_page_1000_marks", "op_delete_section_1pct",
                                    "op_delete_1000_urls", "op_move_1000_urls", "op_update_1000_titles",
                                    "add_bookmark", "getline_loop"};
  for (const std::string& name : r.op_order)
    if (std::find(order.begin(), order.end(), name) == order.end()) order.push_back(name);
  // Drops listed names that have neither a time nor an error, so an operation absent from the
  // results gets no row. One that only failed keeps its row.
  std::erase_if(order, [&](const std::string& n) { return !r.ops.count(n) && !r.op_errors.count(n); });
  return order;
}
}  // namespace

// Reads every file before it prints anything, since a section may combine lines from different
// files. The first tables show raw times and collect the worst ratios, and the target table at the
// end judges them. The exit status is 0 whatever the verdicts are, so a caller has to read the
// text to learn of a missed target.
int main(int argc, char** argv) {
  Results r;
  for (int i = 1; i < argc; ++i) read_results(argv[i], r);

  // The union of sizes over times and errors, so that every row has the same columns, even one for
  // an operation that failed at some size.
  std::vector<long> sizes;
  for (const auto& [name, by_size] : r.ops)
    for (const auto& [n, t] : by_size) sizes.push_back(n);
  for (const auto& [name, by_size] : r.op_errors)
    for (const auto& [n, msg] : by_size) sizes.push_back(n);
  // std::unique removes only neighbouring duplicates, so the sort has to come first.
  std::sort(sizes.begin(), sizes.end());
  sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());

  std::printf("%-24s", "operation (wall time)");
  for (long n : sizes) std::printf(" %10s", size_label(n).c_str());
  std::printf("  %8s  %s\n", "1M/100k", "target <= 11");
  // These three carry the table's outcome down to the target rows. An empty worst_op means no
  // ratio was taken, and all_ratios turns false as soon as one operation that is held to the limit
  // lacks a usable pair of times.
  double worst_ratio = 0;
  std::string worst_op;
  bool all_ratios = true;
  bool parts = false;
  for (const std::string& name : ordered_ops(r)) {
    // The baseline and the parts of an operation are shown beside the
    // operations, not held to their limit.
    const bool part = name.starts_with("build_");
    parts |= part;
    const bool baseline = name == "getline_loop" || part;
    std::printf("%-24s", name == "getline_loop" ? "getline_loop (baseline)" : part ? (name + " *").c_str() : name.c_str());
    // The subscript adds an empty map for an operation that has only errors. That is harmless
    // here: the loop runs over the separate list from ordered_ops, and the sizes were collected
    // earlier.
    const auto& times = r.ops[name];
    for (long n : sizes) {
      auto it = times.find(n);
      std::printf(" %10s", it != times.end() ? duration(it->second).c_str() : "error");
    }
    // The ratio needs exactly these two sizes, whatever others were run. With 0.42 s at 1M and
    // 0.04 s at 100k it is 10.5, which is within the limit. The test for a positive small time
    // keeps the division defined.
    const auto big = times.find(1000000), small = times.find(100000);
    if (big != times.end() && small != times.end() && small->second > 0) {
      const double ratio = big->second / small->second;
      std::printf("  %8s  %s\n", fixed(ratio, 1).c_str(), baseline ? "-" : verdict(ratio <= kGrowth));
      if (!baseline && ratio > worst_ratio) {
        worst_ratio = ratio;
        worst_op = name;
      }
    } else {
      std::printf("  %8s  %s\n", "n/a", baseline ? "-" : "NOT MEASURED");
      if (!baseline) all_ratios = false;
    }
  }
  if (parts)
    std::printf("(* a part of send_*_page: the page built into memory, without the socket)\n");
  for (const auto& [name, by_size] : r.op_errors)
    for (const auto& [n, msg] : by_size)
      std::printf("  error: %s at %s:%s\n", name.c_str(), size_label(n).c_str(), msg.c_str());

  // Each page's end-to-end time against the baseline, worst first by limit.
  struct PageRatio {
    double worst = 0;
    std::string what;
    bool measured = false;
  };
  PageRatio at_10k, larger;
  // server -> page -> size -> median seconds, for the growth from 100k to 1M
  std::map<std::string, std::map<std::string, std::map<long, double>>> growth;
  // Starts false when no check line was read, so unchecked answers do not count as identical. A
  // single other verdict, for whichever page and size, makes it false for good, and both
  // end-to-end targets then fail.
  bool identical = !r.checks.empty();
  for (const auto& [page, by_size] : r.checks)
    for (const auto& [n, v] : by_size) identical = identical && v == "identical";
  if (!r.e2e.empty()) {
    std::printf("\nend-to-end listing pages over loopback, median request (answers %s)\n",
                identical ? "byte-identical to the in-process pages" : "DIFFER from the in-process pages");
    std::printf("%-24s %10s %12s %10s %10s %8s\n", "page", "shelfd", "baseline_64k", "nginx", "shelfd MB/s",
                "ratio");
    for (const auto& [page, by_size] : r.e2e)
      for (const auto& [n, servers] : by_size) {
        // Gives null for a server with no line for this page and size, which prints as "-". The
        // pointers lead into r.e2e, which must not be changed while they are in use.
        auto get = [&](const char* name) -> const Results::E2e* {
          auto it = servers.find(name);
          return it == servers.end() ? nullptr : &it->second;
        };
        const Results::E2e* own = get("shelfd");
        const Results::E2e* base = get("baseline_64k");
        const Results::E2e* nginx = get("nginx");
        const std::string label = page + " " + size_label(n);
        // Bytes over seconds over 1e6 gives MB/s: 20000000 bytes in 0.01 s is 2000.
        std::printf("%-24s %10s %12s %10s %10s", label.c_str(), own ? duration(own->median).c_str() : "-",
                    base ? duration(base->median).c_str() : "-", nginx ? duration(nginx->median).c_str() : "-",
                    own ? fixed(static_cast<double>(own->bytes) / own->median / 1e6, 0).c_str() : "-");
        if (own && base && base->median > 0) {
          const double ratio = own->median / base->median;
          std::printf(" %8s\n", fixed(ratio, 2).c_str());
          // Sizes up to and including 10000 are held to the tighter limit and everything above to
          // the looser one. Each group remembers only its worst page, so one slow page is enough
          // to miss the target.
          PageRatio& pr = n <= 10000 ? at_10k : larger;
          pr.measured = true;
          if (ratio > pr.worst) {
            pr.worst = ratio;
            pr.what = label;
          }
        } else {
          std::printf(" %8s\n", "n/a");
        }
        if (own) growth["shelfd"][page][n] = own->median;
        if (base) growth["baseline_64k"][page][n] = base->median;
      }
    std::printf("(ratio: shelfd against the same answer sent from memory in 64 KB writes)\n");
  }

  // Over loopback a page of 1M URLs streams through memory while one of 100k
  // sits in the cache, for the baseline as much as for shelfd: the growth is
  // shown beside the baseline's rather than held to the limit of the table.
  std::string e2e_growth;
  for (const char* server : {"shelfd", "baseline_64k"})
    for (const auto& [page, times] : growth[server]) {
      // A page measured at just one of the two sizes adds nothing to the growth line, and the line
      // is left out when no page had both.
      const auto big = times.find(1000000), small = times.find(100000);
      if (big == times.end() || small == times.end() || small->second <= 0) continue;
      e2e_growth += std::string(e2e_growth.empty() ? "" : ", ") + server + " " + page + " " +
                    fixed(big->second / small->second, 1);
    }
  if (!e2e_growth.empty()) std::printf("end-to-end 1M/100k: %s\n", e2e_growth.c_str());

  if (!r.imports.empty()) {
    std::printf("\nshelfctl import of a browser's file, 1,000 folders, into an empty account\n");
    std::printf("%-10s %10s %12s %14s %12s %8s\n", "bookmarks", "file", "import", "load bm.txt", "peak memory",
                "vs file");
    // The c_str() pointers here and in the rows below come from temporary strings that live until
    // the printf call ends. Stored in a variable first, they would dangle.
    for (const auto& [n, im] : r.imports)
      std::printf("%-10s %10s %12s %14s %12s %8s\n", size_label(n).c_str(),
                  (fixed(static_cast<double>(im.file) / 1e6, 1) + " MB").c_str(), duration(im.import).c_str(),
                  duration(im.load).c_str(),
                  im.peak < 0 ? "error" : (fixed(static_cast<double>(im.peak) / 1e6, 0) + " MB").c_str(),
                  im.peak < 0 || im.file == 0 ? "-" : fixed(static_cast<double>(im.peak) / im.file, 2).c_str());
    std::printf("(import: read, parse, merge and save, best round; load: the bm.txt it saved, same bookmarks)\n");
  }

  // From here on a row is target, measured value, limit and verdict. A "-" as verdict marks a
  // figure that is shown without being judged.
  std::printf("\n%-46s %-34s %-8s %s\n", "target", "measured", "limit", "");
  if (all_ratios && !worst_op.empty())
    std::printf("%-46s %-34s %-8s %s\n", "time(1M)/time(100k), every in-process op",
                ("worst " + fixed(worst_ratio, 1) + " (" + worst_op + ")").c_str(), "<= 11",
                verdict(worst_ratio <= kGrowth));
  else
    std::printf("%-46s %-34s %-8s %s\n", "time(1M)/time(100k), every in-process op", "not measured for all", "<= 11",
                "NOT MET");
  // Points at the two groups filled while the pages were printed, so this must stay after that
  // loop.
  const std::pair<const char*, std::pair<const PageRatio*, double>> page_targets[] = {
      {"end-to-end pages (10k) vs 64 KB baseline", {&at_10k, kPageAt10k}},
      {"end-to-end pages (100k, 1M) vs 64 KB baseline", {&larger, kPageLarger}},
  };
  for (const auto& [target, pr_limit] : page_targets) {
    const auto [pr, limit] = pr_limit;
    // Prints 2 as "<= 2" and 1.5 as "<= 1.5". Another whole number would come out with a decimal,
    // such as "3.0".
    const std::string limit_text = "<= " + fixed(limit, limit == 2 ? 0 : 1);
    if (pr->measured)
      std::printf("%-46s %-34s %-8s %s\n", target, ("worst " + fixed(pr->worst, 2) + " (" + pr->what + ")").c_str(),
                  limit_text.c_str(), verdict(pr->worst <= limit && identical));
    else
      std::printf("%-46s %-34s %-8s %s\n", target, "not measured", limit_text.c_str(), "NOT MET");
  }

  // A missing operation becomes an empty map here, and the counts below then lead to "not
  // measured".
  const auto& load = r.ops["bm_load"];
  const auto& lines = r.ops["getline_loop"];
  if (load.count(1000000) && lines.count(1000000)) {
    const double ratio = load.at(1000000) / lines.at(1000000);
    std::printf("%-46s %-34s %-8s %s\n", "load of 1M lines vs getline loop",
                (fixed(ratio, 2) + " (" + duration(load.at(1000000)) + " vs " + duration(lines.at(1000000)) + ")")
                    .c_str(),
                "<= 2", verdict(ratio <= 2));
  } else {
    std::printf("%-46s %-34s %-8s %s\n", "load of 1M lines vs getline loop", "not measured", "<= 2", "NOT MET");
  }

  if (r.rss) {
    const auto [peak, file] = *r.rss;
    // Both figures are in bytes: a peak of 200 MB for a file of 100 MB gives 2.00.
    const double ratio = peak / file;
    std::printf("%-46s %-34s %-8s %s\n", "peak RSS with 1M loaded vs file size",
                (fixed(ratio, 2) + " (" + fixed(peak / 1e6, 0) + " MB vs " + fixed(file / 1e6, 0) + " MB)").c_str(),
                "<= 2.5", verdict(ratio <= 2.5));
  } else {
    std::printf("%-46s %-34s %-8s %s\n", "peak RSS with 1M loaded vs file size", "not measured", "<= 2.5", "NOT MET");
  }

  // With `memory` set, the value is the peak over the file size and `limit` is a factor; otherwise
  // it is the import time and `limit` is in seconds. A peak of 420 MB for a file of 140 MB gives
  // 3.00. limit_text is printed as given, so the two have to be changed together.
  const auto import_target = [&](long n, const char* target, const char* limit_text, bool memory, double limit) {
    const auto it = r.imports.find(n);
    if (it == r.imports.end() || (memory && it->second.peak < 0)) {
      std::printf("%-46s %-34s %-8s %s\n", target, "not measured", limit_text, "NOT MET");
      return;
    }
    const Results::Import& im = it->second;
    const double value = memory ? static_cast<double>(im.peak) / im.file : im.import;
    const std::string measured = memory ? fixed(value, 2) + " (" + fixed(im.peak / 1e6, 0) + " MB vs " +
                                              fixed(im.file / 1e6, 0) + " MB)"
                                        : duration(value) + " (load " + duration(im.load) + ")";
    std::printf("%-46s %-34s %-8s %s\n", target, measured.c_str(), limit_text, verdict(value <= limit));
  };
  import_target(1000000, "shelfctl import of 1M in 1,000 folders", "<= 2 s", false, 2);
  import_target(1000000, "its peak memory vs the file", "<= 4", true, 4);
  import_target(10000, "shelfctl import of 10k", "< 0.2 s", false, 0.2);

  // A serial check would take 100 s; the requests at a time, at most two
  // to a host, bring it within the limit.
  if (r.check && r.check->status == 0)
    std::printf("%-46s %-34s %-8s %s\n", "shelfctl check, 1,000 on 50 hosts at 100 ms",
                (duration(r.check->seconds) + " (16 jobs, " + std::to_string(r.check->requests) + " requests)").c_str(),
                "<= 10 s", verdict(r.check->seconds <= 10));
  else
    std::printf("%-46s %-34s %-8s %s\n", "shelfctl check, 1,000 on 50 hosts at 100 ms",
                r.check ? "a bookmark was not ok" : "not measured", "<= 10 s", "NOT MET");

  if (r.merge) {
    const Results::Merge& m = *r.merge;
    const std::string what = "shelfctl merge, " + size_label(m.bookmarks) + ", 1% changed a side";
    // Without git there is nothing to compare with, so the merge time is shown and no verdict
    // given.
    if (m.git < 0)
      std::printf("%-46s %-34s %-8s %s\n", what.c_str(), (duration(m.merge) + " (git missing)").c_str(),
                  "<= git", "-");
    else
      std::printf("%-46s %-34s %-8s %s\n", what.c_str(),
                  (duration(m.merge) + " (git merge-file " + duration(m.git) + ")").c_str(), "<= git",
                  verdict(m.merge <= m.git));
    // Computed even when the peak is -1. The ratio is then negative and would pass the limit,
    // which is why the verdict tests the peak as well.
    const double ratio = static_cast<double>(m.peak) / static_cast<double>(m.ours);
    std::printf("%-46s %-34s %-8s %s\n", "its peak memory vs OURS",
                m.peak < 0 ? "not measured"
                           : (fixed(ratio, 2) + " (" + fixed(m.peak / 1e6, 0) + " MB vs " + fixed(m.ours / 1e6, 0) +
                              " MB)").c_str(),
                "<= 3", verdict(m.peak >= 0 && ratio <= 3));
  } else {
    std::printf("%-46s %-34s %-8s %s\n", "shelfctl merge, 1M, 1% changed a side", "not measured", "<= git",
                "NOT MET");
  }

  // The owner's chats with the TCP table full of connections in TIME_WAIT:
  // alone, beside the silent connections of a page that preconnects, and
  // under another user's floods, none of which may make a connect wait for
  // the kernel's SYN repeat. A refused connection costs a netlink question,
  // not a scan of every TCP socket.
  const std::string in_tw = r.time_wait ? std::to_string(*r.time_wait / 1000) + "k in TW" : "TW not counted";
  // Finds a load by the start of its name and returns the rest with its timings: "silent_" finds
  // "silent_120" and gives "120", while "quiet" gives an empty string. "other_silent_300" does not
  // match "silent_", as the match is at the start. If several loads share a prefix, the first in
  // string order is taken, so "reset_128" comes before "reset_64".
  auto chats_of = [&](const std::string& prefix) -> std::optional<std::pair<std::string, Results::Chats>> {
    for (const auto& [load, c] : r.chats)
      if (load.starts_with(prefix)) return std::pair{load.substr(prefix.size()), c};
    return std::nullopt;
  };
  const auto quiet = chats_of("quiet");
  const std::string quiet_note =
      quiet ? "quiet p99 " + duration(quiet->second.p99) + ", max " + duration(quiet->second.max) : "quiet not measured";
  if (quiet)
    std::printf("%-46s %-34s %-8s %s\n", "owner's chat, quiet (median, p99, max)",
                (duration(quiet->second.median) + ", " + duration(quiet->second.p99) + ", " +
                 duration(quiet->second.max))
                    .c_str(),
                "-", "-");
  if (const auto silent = chats_of("silent_")) {
    // Times are kept in seconds, so the 5 ms and 20 ms limits are written 0.005 and 0.02 below.
    const Results::Chats& c = silent->second;
    std::printf("%-46s %-34s %-8s %s\n", ("owner's chat p99, " + silent->first + " silent connections").c_str(),
                (duration(c.p99) + " (" + quiet_note + ")").c_str(), "<= 5 ms", verdict(c.p99 <= 0.005));
    std::printf("%-46s %-34s %-8s %s\n", ("owner's slowest chat, " + silent->first + " silent").c_str(),
                duration(c.max).c_str(), "<= 20 ms", verdict(c.max <= 0.02));
  } else {
    std::printf("%-46s %-34s %-8s %s\n", "owner's chat, silent connections", "not measured", "<= 5 ms", "NOT MET");
  }
  // Another user's floods: the owner's chats must keep their pace, its
  // silent connections their time, and the kernel must drop none of the
  // owner's SYNs at a full listen queue.
  struct FloodRow {
    std::string prefix, what;  // the load's number, if any, goes before `what`
  };
  // The row of dropped handshakes joins its counts in this order and names the floods in its
  // label, so the two must be kept in step.
  const FloodRow floods[] = {{"reset_", "-thread reset flood"},
                             {"fin_", "-thread FIN flood"},
                             {"other_silent_", " silent of other user"},
                             {"mix", "reset+FIN+silent mix"}};
  std::string drops;
  long dropped = 0;
  for (const FloodRow& f : floods) {
    const auto c = chats_of(f.prefix);
    if (!c) {
      std::printf("%-46s %-34s %-8s %s\n", ("owner's chat, " + f.prefix + "*").c_str(), "not measured", "<= 5 ms",
                  "NOT MET");
      continue;
    }
    const std::string label = c->first + f.what;
    std::printf("%-46s %-34s %-8s %s\n", ("owner's chat p99, " + label).c_str(),
                (duration(c->second.p99) + " (" + in_tw + ")").c_str(), "<= 5 ms", verdict(c->second.p99 <= 0.005));
    std::printf("%-46s %-34s %-8s %s\n", ("owner's slowest chat, " + label).c_str(), duration(c->second.max).c_str(),
                "<= 25 ms", verdict(c->second.max <= 0.025));
    // Puts the full key together again, "reset_" and "64" into "reset_64", to look up the other
    // two maps.
    const std::string load = f.prefix + c->first;
    if (const auto s = r.owner_silent.find(load); s != r.owner_silent.end())
      std::printf("%-46s %-34s %-8s %s\n", ("owner's silent 1.5 s, " + label).c_str(),
                  (std::to_string(s->second.first) + " of " + std::to_string(s->second.second) + " closed").c_str(),
                  "0", verdict(s->second.first == 0));
    // A flood without a count is shown as "?" and adds 1, so the sum cannot be zero and the target
    // is not met on a missing figure.
    const auto d = r.listen_drops.find(load);
    drops += (drops.empty() ? "" : ", ") + (d != r.listen_drops.end() ? std::to_string(d->second) : "?");
    dropped += d != r.listen_drops.end() ? d->second : 1;
  }
  std::printf("%-46s %-34s %-8s %s\n", "dropped handshakes: reset, FIN, silent, mix", drops.c_str(), "0",
              verdict(dropped == 0));
  // Printed as they came, verdict included; nothing is judged again here.
  for (const auto& cells : r.judged)
    std::printf("%-46s %-34s %-8s %s\n", cells[0].c_str(), cells[1].c_str(), cells[2].c_str(), cells[3].c_str());
  if (r.peer_check)
    std::printf("%-46s %-34s %-8s %s\n", "peer check, another user's connection",
                (duration(*r.peer_check) + " (" + in_tw + ")").c_str(), "-", "-");
  return 0;
}
