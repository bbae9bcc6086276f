/*
 * Builds the editing requests as plain strings and sends nothing. Each builder joins the shared
 * prefix, its operation and its marks or titles. Where a count of records is asked for, spread_key
 * picks the keys, so the same fixture and count give the same request.
 */
#include "bench/requests.h"

namespace {
constexpr const char* kPrefix = "vyr:/bm/modify?operation=";

// The i-th of `count` keys spread evenly over 1..n (or 0..n-1 with base 0).
int spread_key(size_t i, size_t count, size_t n, int base) {
  // With count 4, n 10 and base 1 the keys are 1, 3, 6 and 8. Above n they wrap round and repeat.
  // n must not be 0.
  return base + static_cast<int>(count >= n ? i % n : i * n / count);
}

void add_url_marks(std::string& r, const Fixture& f, size_t count) {
  for (size_t i = 0; i < count; ++i)
    r.append("&url").append(std::to_string(spread_key(i, count, f.urls.size(), 1))).append("=on");
}
}  // namespace

std::string modify_request(const Fixture& f, size_t marks) {
  // Rounds down: 25 marks give 2 sections and 23 URLs, and fewer than 10 give no section.
  const size_t sections = marks / 10;
  std::string r = std::string(kPrefix) + "modify&submit=submit.";
  for (size_t i = 0; i < sections; ++i)
    r.append("&s").append(std::to_string(spread_key(i, sections, f.sections.size(), 0))).append("=on");
  add_url_marks(r, f, marks - sections);
  return r;
}

std::string delete_section_request(const Fixture& f) {
  return std::string(kPrefix) + "delete&submit=submit.&s" + std::to_string(f.big_section) + "=on";
}

std::string delete_urls_request(const Fixture& f, size_t count) {
  std::string r = std::string(kPrefix) + "delete&submit=submit.";
  add_url_marks(r, f, count);
  return r;
}

std::string move_request(const Fixture& f, size_t count) {
  // A fixture with fewer than two sections falls back to key 0.
  std::string r = std::string(kPrefix) + "move&submit=submit.&s" +
                  std::to_string(f.sections.size() > 1 ? 1 : 0) + "=on";
  add_url_marks(r, f, count);
  return r;
}

std::string update_request(const Fixture& f, size_t count) {
  std::string r = std::string(kPrefix) + "modify2";
  for (size_t i = 0; i < count; ++i) {
    const std::string key = std::to_string(spread_key(i, count, f.urls.size(), 1));
    r.append("&title").append(key).append("=Renamed+page+").append(key).append("+%28kept%29");
  }
  r.append("&submit=submit.");
  return r;
}
