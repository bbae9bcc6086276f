// shelfd_bench_table FILE...: reads the result lines of shelfd_bench,
// shelfd_e2e_page and shelfd_load_rss and prints the one summary table, with
// each target marked met or not met.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {
struct Results {
  std::map<std::string, std::map<long, double>> ops;  // name -> size -> seconds
  std::map<std::string, std::map<long, std::string>> op_errors;
  std::vector<std::string> op_order;
  struct E2e {
    double best = 0, median = 0;  // seconds per request
    long bytes = 0;
  };
  std::map<std::string, E2e> e2e;
  std::vector<std::string> e2e_order;
  long sends = 0;
  std::string check;
  std::optional<std::pair<double, double>> rss;  // peak, file size
  struct Flood {
    long time_wait = 0;
    double quiet_median = 0, quiet_max = 0, median = 0, max = 0;  // seconds per owner's chat
  };
  std::optional<Flood> flood;
};

void read_results(const char* path, Results& r) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream f(line);
    std::string kind, name;
    f >> kind;
    if (kind == "op") {
      long size = 0;
      std::string value;
      f >> name >> size >> value;
      if (!r.ops.count(name) && !r.op_errors.count(name)) r.op_order.push_back(name);
      if (value == "error") {
        std::string msg;
        std::getline(f, msg);
        r.op_errors[name][size] = msg;
      } else {
        r.ops[name][size] = std::stod(value);
      }
    } else if (kind == "e2e") {
      Results::E2e e;
      f >> name >> e.best >> e.median >> e.bytes;
      r.e2e_order.push_back(name);
      r.e2e[name] = e;
    } else if (kind == "e2e_sends") {
      f >> r.sends;
    } else if (kind == "e2e_check") {
      f >> r.check;
    } else if (kind == "peer_flood") {
      Results::Flood fl;
      f >> fl.time_wait >> fl.quiet_median >> fl.quiet_max >> fl.median >> fl.max;
      r.flood = fl;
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
  std::snprintf(buf, sizeof buf, "%.*f %s", v < 10 ? 2 : v < 100 ? 1 : 0, v, unit);
  return buf;
}

std::string fixed(double v, int decimals) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

const char* verdict(bool met) { return met ? "met" : "NOT MET"; }

std::string size_label(long n) {
  if (n >= 1000000 && n % 1000000 == 0) return std::to_string(n / 1000000) + "M";
  if (n >= 1000 && n % 1000 == 0) return std::to_string(n / 1000) + "k";
  return std::to_string(n);
}

// Table order first, then anything else the results hold.
std::vector<std::string> ordered_ops(const Results& r) {
  std::vector<std::string> order = {"bm_load", "bm_save", "send_bookmarks_page", "send_modify_page",
                                    "update_page_1000_marks", "op_delete_section_1pct",
                                    "op_delete_1000_urls", "op_move_1000_urls", "op_update_1000_titles",
                                    "add_bookmark", "getline_loop"};
  for (const std::string& name : r.op_order)
    if (std::find(order.begin(), order.end(), name) == order.end()) order.push_back(name);
  std::erase_if(order, [&](const std::string& n) { return !r.ops.count(n) && !r.op_errors.count(n); });
  return order;
}
}  // namespace

int main(int argc, char** argv) {
  Results r;
  for (int i = 1; i < argc; ++i) read_results(argv[i], r);

  std::vector<long> sizes;
  for (const auto& [name, by_size] : r.ops)
    for (const auto& [n, t] : by_size) sizes.push_back(n);
  for (const auto& [name, by_size] : r.op_errors)
    for (const auto& [n, msg] : by_size) sizes.push_back(n);
  std::sort(sizes.begin(), sizes.end());
  sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());

  std::printf("%-24s", "operation (wall time)");
  for (long n : sizes) std::printf(" %10s", size_label(n).c_str());
  std::printf("  %8s  %s\n", "1M/100k", "target <= 12");
  double worst_ratio = 0;
  std::string worst_op;
  bool all_ratios = true;
  for (const std::string& name : ordered_ops(r)) {
    const bool baseline = name == "getline_loop";
    std::printf("%-24s", baseline ? "getline_loop (baseline)" : name.c_str());
    const auto& times = r.ops[name];
    for (long n : sizes) {
      auto it = times.find(n);
      std::printf(" %10s", it != times.end() ? duration(it->second).c_str() : "error");
    }
    const auto big = times.find(1000000), small = times.find(100000);
    if (big != times.end() && small != times.end() && small->second > 0) {
      const double ratio = big->second / small->second;
      std::printf("  %8s  %s\n", fixed(ratio, 1).c_str(), baseline ? "-" : verdict(ratio <= 12));
      if (!baseline && ratio > worst_ratio) {
        worst_ratio = ratio;
        worst_op = name;
      }
    } else {
      std::printf("  %8s  %s\n", "n/a", baseline ? "-" : "NOT MEASURED");
      if (!baseline) all_ratios = false;
    }
  }
  for (const auto& [name, by_size] : r.op_errors)
    for (const auto& [n, msg] : by_size)
      std::printf("  error: %s at %s:%s\n", name.c_str(), size_label(n).c_str(), msg.c_str());

  if (!r.e2e.empty()) {
    std::printf("\nend-to-end bookmarks page, 10k URLs, over loopback (%ld sends per page; page %s)\n", r.sends,
                r.check == "identical" ? "byte-identical to the in-process page" : "DIFFERS from the in-process page");
    std::printf("%-24s %10s %10s %10s %10s\n", "server", "best ms", "median ms", "req/s", "MB/s");
    for (const std::string& name : r.e2e_order) {
      const Results::E2e& e = r.e2e[name];
      std::printf("%-24s %10s %10s %10s %10s\n", name.c_str(), fixed(e.best * 1e3, 2).c_str(),
                  fixed(e.median * 1e3, 2).c_str(), fixed(1 / e.median, 0).c_str(),
                  fixed(static_cast<double>(e.bytes) / e.median / 1e6, 0).c_str());
    }
    std::printf("(req/s, MB/s and the target from the median request of each)\n");
  }

  std::printf("\n%-44s %-34s %-8s %s\n", "target", "measured", "limit", "");
  if (all_ratios && !worst_op.empty())
    std::printf("%-44s %-34s %-8s %s\n", "time(1M)/time(100k), every operation",
                ("worst " + fixed(worst_ratio, 1) + " (" + worst_op + ")").c_str(), "<= 12",
                verdict(worst_ratio <= 12));
  else
    std::printf("%-44s %-34s %-8s %s\n", "time(1M)/time(100k), every operation", "not measured for all", "<= 12",
                "NOT MET");

  std::optional<double> best_baseline;
  for (const auto& [name, e] : r.e2e)
    if (name.starts_with("baseline") && (!best_baseline || e.median < *best_baseline)) best_baseline = e.median;
  if (r.e2e.count("shelfd") && best_baseline) {
    const double s = r.e2e["shelfd"].median, ratio = s / *best_baseline;
    std::printf("%-44s %-34s %-8s %s\n", "end-to-end page (10k) vs fragment baseline",
                (fixed(ratio, 2) + " (" + duration(s) + " vs " + duration(*best_baseline) + ")").c_str(), "<= 1.25",
                verdict(ratio <= 1.25 && r.check == "identical"));
  } else {
    std::printf("%-44s %-34s %-8s %s\n", "end-to-end page (10k) vs fragment baseline", "not measured", "<= 1.25",
                "NOT MET");
  }

  const auto& load = r.ops["bm_load"];
  const auto& lines = r.ops["getline_loop"];
  if (load.count(1000000) && lines.count(1000000)) {
    const double ratio = load.at(1000000) / lines.at(1000000);
    std::printf("%-44s %-34s %-8s %s\n", "load of 1M lines vs getline loop",
                (fixed(ratio, 2) + " (" + duration(load.at(1000000)) + " vs " + duration(lines.at(1000000)) + ")")
                    .c_str(),
                "<= 2", verdict(ratio <= 2));
  } else {
    std::printf("%-44s %-34s %-8s %s\n", "load of 1M lines vs getline loop", "not measured", "<= 2", "NOT MET");
  }

  if (r.rss) {
    const auto [peak, file] = *r.rss;
    const double ratio = peak / file;
    std::printf("%-44s %-34s %-8s %s\n", "peak RSS with 1M loaded vs file size",
                (fixed(ratio, 2) + " (" + fixed(peak / 1e6, 0) + " MB vs " + fixed(file / 1e6, 0) + " MB)").c_str(),
                "<= 2.5", verdict(ratio <= 2.5));
  } else {
    std::printf("%-44s %-34s %-8s %s\n", "peak RSS with 1M loaded vs file size", "not measured", "<= 2.5", "NOT MET");
  }

  // A refused connection must cost a netlink question, not a scan of every
  // TCP socket: the owner's slowest request under the flood shows it.
  if (r.flood) {
    const Results::Flood& fl = *r.flood;
    std::printf("%-44s %-34s %-8s %s\n", "owner's slowest chat, refused flood",
                (duration(fl.max) + " (quiet " + duration(fl.quiet_max) + ", " + std::to_string(fl.time_wait / 1000) +
                 "k in TW)")
                    .c_str(),
                "<= 100 ms", verdict(fl.max <= 0.1));
  } else {
    std::printf("%-44s %-34s %-8s %s\n", "owner's slowest chat, refused flood", "not measured", "<= 100 ms",
                "NOT MET");
  }
  return 0;
}
