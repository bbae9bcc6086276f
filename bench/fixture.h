#pragma once
// Deterministic bookmark collections for the benchmarks: n URLs in n/100
// sections, with URL and title lengths like a real user's, one section
// holding 1% of the URLs. The list is in the order of a file the server saved
// (grouped by section) followed by the last tenth of the URLs in the order
// they were added, across all sections, as after a while of use. The same
// seed always gives the same bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "store/bm_store.h"

struct FixtureUrl {
  int section;
  std::string url;
  std::string title;
};

struct Fixture {
  std::vector<std::string> sections;  // titles in list order; keys 0..n-1
  std::vector<FixtureUrl> urls;       // in list order; keys 1..n once loaded
  int big_section = 0;                // key of the section holding 1% of the URLs
};

Fixture make_fixture(size_t n_urls, uint64_t seed = 1);

// The bookmarks file that loads into the fixture: all section lines, then
// the URL lines in list order.
std::string fixture_file_text(const Fixture& f);

// Adds the fixture's sections and URLs to an empty store, as a load would.
void fill_store(BmStore& store, const Fixture& f);

// Writes `text` to `path`; 0 on success.
int write_file(const std::string& path, const std::string& text);
