// shelfd_bench: the in-process benchmarks. Besides Google Benchmark's own
// flags it takes --sizes=1000,10000,... (URLs in the store; default 1k to 1M)
// and --results=PATH, where it writes one line per benchmark and size,
// "op NAME SIZE SECONDS" with the best time of a round over all
// repetitions, or "op NAME SIZE error MESSAGE", for the summary table.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "bench/benches.h"

namespace {
class ResultReporter : public benchmark::ConsoleReporter {
 public:
  // Plain text: the console output is kept in a log.
  ResultReporter() : ConsoleReporter(OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration) continue;
      const std::string key = r.run_name.function_name + " " + r.run_name.args;
      if (r.error_occurred) {
        errors_[key] = r.error_message;
        continue;
      }
      const double t = r.real_accumulated_time / static_cast<double>(r.iterations);
      auto it = best_.find(key);
      if (it == best_.end() || t < it->second) best_[key] = t;
    }
  }

  int write(const std::string& path) const {
    std::FILE* out = std::fopen(path.c_str(), "w");
    if (out == nullptr) return 1;
    for (const auto& [key, t] : best_)
      if (!errors_.count(key)) std::fprintf(out, "op %s %.9g\n", key.c_str(), t);
    for (const auto& [key, msg] : errors_) std::fprintf(out, "op %s error %s\n", key.c_str(), msg.c_str());
    return std::fclose(out) == 0 ? 0 : 1;
  }

 private:
  std::map<std::string, double> best_;
  std::map<std::string, std::string> errors_;
};

std::vector<int64_t> parse_sizes(std::string_view list) {
  std::vector<int64_t> sizes;
  while (!list.empty()) {
    const size_t comma = list.find(',');
    sizes.push_back(std::strtoll(std::string(list.substr(0, comma)).c_str(), nullptr, 10));
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
  }
  return sizes;
}
}  // namespace

int main(int argc, char** argv) {
  std::vector<int64_t> sizes = {1000, 10000, 100000, 1000000};
  std::string results;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a.starts_with("--sizes="))
      sizes = parse_sizes(a.substr(8));
    else if (a.starts_with("--results="))
      results = a.substr(10);
    else
      args.push_back(argv[i]);
  }
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  if (benchmark::ReportUnrecognizedArguments(n, args.data())) return 1;

  Workbench wb;
  if (!wb.ok()) {
    std::fprintf(stderr, "shelfd_bench: cannot make a private directory\n");
    return 1;
  }
  register_store_benches(wb, sizes);
  register_page_benches(wb, sizes);
  register_edit_benches(wb, sizes);

  ResultReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  if (!results.empty() && reporter.write(results) != 0) {
    std::fprintf(stderr, "shelfd_bench: cannot write %s\n", results.c_str());
    return 1;
  }
  return 0;
}
