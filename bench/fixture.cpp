/*
 * Builds a pseudo-random bookmark collection from a seed and offers it in two forms, as the text
 * of a bookmarks file or as additions to a store. One generator is passed by reference through the
 * helpers that make words, numbers, URLs and titles, so an added, dropped or moved draw changes
 * the data made after it. Section titles are drawn first, then the URLs, and the closing sort
 * draws nothing. Both forms walk the sections before the URLs, because a URL refers to its section
 * by index.
 */
#include "bench/fixture.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>

namespace {
// splitmix64: tiny, fast, and the same sequence on every platform, which the
// standard distributions do not promise.
class Rng {
 public:
  explicit Rng(uint64_t seed) : s_(seed) {}
  uint64_t next() {
    uint64_t z = (s_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  // Uniform in [0, n).
  size_t below(size_t n) { return static_cast<size_t>(next() % n); }
  // Uses up one draw whatever p is; 0 is never true and 100 is always true.
  bool percent(unsigned p) { return below(100) < p; }

 private:
  uint64_t s_;
};

constexpr std::array<std::string_view, 24> kSyllables = {
    "ka", "lo", "mi", "tan", "ver", "sol", "ri", "be", "nor", "qua", "zen", "do",
    "pel", "ast", "um", "gra", "fi", "hex", "mon", "tri", "sa", "vel", "or", "chi"};
constexpr std::array<std::string_view, 8> kTlds = {".com", ".org", ".net", ".io",
                                                   ".de", ".co.uk", ".info", ".dev"};

void add_word(Rng& r, std::string& out, bool capital = false) {
  const size_t n = 1 + r.below(3) + (r.percent(20) ? 1 : 0);
  const size_t start = out.size();
  for (size_t i = 0; i < n; ++i) out += kSyllables[r.below(kSyllables.size())];
  // Relies on the syllables being lower-case ASCII and on n being at least 1, so that out[start]
  // is the new word's first letter.
  if (capital) out[start] = static_cast<char>(out[start] - 'a' + 'A');
}

void add_number(Rng& r, std::string& out, size_t digits) {
  for (size_t i = 0; i < digits; ++i) out += static_cast<char>('0' + r.below(10));
}

// Lengths follow what bookmarks look like: a host, a few path segments (often
// a long slug), now and then a query or an anchor; about 75 bytes on average.
std::string make_url(Rng& r) {
  std::string u = r.percent(90) ? "https://" : "http://";
  if (r.percent(50)) u += "www.";
  add_word(r, u);
  if (r.percent(20)) {
    u += '-';
    add_word(r, u);
  }
  u += kTlds[r.below(kTlds.size())];
  const unsigned pick = static_cast<unsigned>(r.below(100));
  // One draw split into bands: 5% get no segment, 15% one, 35% two, 25% three, 15% four and 5%
  // five. A pick of 60 gives three.
  const size_t segments = pick < 5 ? 0 : pick < 20 ? 1 : pick < 55 ? 2 : pick < 80 ? 3 : pick < 95 ? 4 : 5;
  for (size_t i = 0; i < segments; ++i) {
    u += '/';
    const unsigned kind = static_cast<unsigned>(r.below(10));
    if (kind < 4) {
      add_word(r, u);
    } else if (kind < 8) {
      const size_t words = 3 + r.below(5);
      for (size_t w = 0; w < words; ++w) {
        if (w) u += '-';
        add_word(r, u);
      }
    } else if (kind < 9) {
      add_number(r, u, 2 + r.below(5));
    } else {
      u += "id";
      add_number(r, u, 6);
    }
  }
  // Without a path the suffix would land on the host name.
  if (segments && r.percent(20)) u += ".html";
  if (r.percent(15)) {
    u += "?q=";
    add_word(r, u);
    if (r.percent(50)) {
      u += "&page=";
      add_number(r, u, 1 + r.below(2));
    }
  }
  if (r.percent(3)) {
    u += "#sec-";
    add_word(r, u);
  }
  return u;
}

// A few words, often followed by the site's name; some carry an apostrophe
// or an ampersand, which the pages must escape; about 45 bytes on average.
std::string make_title(Rng& r) {
  if (r.percent(1)) return r.percent(50) ? "" : "(Untitled)";
  std::string t;
  const size_t words = 3 + r.below(7);
  for (size_t i = 0; i < words; ++i) {
    if (i) t += ' ';
    add_word(r, t, i == 0 || r.percent(40));
  }
  if (r.percent(3)) t += "'s Guide";
  if (r.percent(2)) t += " Q&A";
  if (r.percent(30)) {
    t += " - ";
    add_word(r, t, true);
  } else if (r.percent(10)) {
    // Reached only when the 30% draw above failed, so about 7% of these titles end this way.
    t += " | ";
    add_word(r, t, true);
    t += " Blog";
  }
  return t;
}

std::string make_section_title(Rng& r, size_t index) {
  std::string t;
  add_word(r, t, true);
  if (r.percent(60)) {
    t += ' ';
    add_word(r, t, r.percent(50));
  }
  // The index keeps titles distinct even when two sections draw the same words.
  t += ' ';
  t += std::to_string(index);
  return t;
}
}  // namespace

Fixture make_fixture(size_t n_urls, uint64_t seed) {
  Rng r(seed);
  Fixture f;
  const size_t n_sections = n_urls / 100 > 0 ? n_urls / 100 : 1;
  f.sections.reserve(n_sections);
  for (size_t i = 0; i < n_sections; ++i) f.sections.push_back(make_section_title(r, i));
  f.big_section = static_cast<int>(n_sections / 2);

  f.urls.reserve(n_urls);
  for (size_t i = 0; i < n_urls; ++i) {
    int section;
    // Takes one URL in each full hundred: 1,000 URLs give i = 50, 150 up to 950, so 10 of them.
    if (i % 100 == 50) {
      section = f.big_section;
    } else {
      section = static_cast<int>(r.below(n_sections));
      // A random hit on the big section moves on to the next one, which keeps the big one at 1%.
      // With a single section there is nowhere else to go.
      if (section == f.big_section && n_sections > 1)
        section = static_cast<int>((section + 1) % n_sections);
    }
    std::string url = make_url(r);
    f.urls.push_back(FixtureUrl{section, std::move(url), make_title(r)});
  }
  // The last tenth was added since the last save, which grouped the rest.
  const auto saved_end = f.urls.begin() + static_cast<std::ptrdiff_t>(n_urls - n_urls / 10);
  // Stability keeps the order of adding within a section. Of 1,000 URLs the first 900 are sorted;
  // below 10 URLs the tail is empty and all are.
  std::stable_sort(f.urls.begin(), saved_end,
                   [](const FixtureUrl& a, const FixtureUrl& b) { return a.section < b.section; });
  return f;
}

std::string fixture_file_text(const Fixture& f) {
  size_t size = 0;
  for (const auto& s : f.sections) size += s.size() + 16;
  // The 16 spare bytes cover the key, separators and newline; a low estimate would only cost a
  // reallocation.
  for (const auto& u : f.urls) size += u.url.size() + u.title.size() + 16;
  std::string text;
  text.reserve(size);
  for (size_t i = 0; i < f.sections.size(); ++i)
    text.append(":s").append(std::to_string(i)).append(": ").append(f.sections[i]).append("\n");
  for (const auto& u : f.urls) {
    text.append("s").append(std::to_string(u.section)).append(" ").append(u.url);
    text.append(" ").append(u.title).append("\n");
  }
  return text;
}

void fill_store(BmStore& store, const Fixture& f) {
  for (const auto& s : f.sections) store.section_add(s);
  store.reserve_urls(f.urls.size());
  for (const auto& u : f.urls) store.url_add(u.section, u.url, u.title);
}

int write_file(const std::string& path, const std::string& text) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return 1;
  const bool ok = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  // The close comes first so that the file is closed even after a short write, and its result
  // counts because buffered bytes may fail only then.
  return std::fclose(out) == 0 && ok ? 0 : 1;
}
