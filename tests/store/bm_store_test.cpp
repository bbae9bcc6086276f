#include "store/bm_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <list>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/store_fixture.h"

namespace {
// Runs a script of operations: "S" adds a section, "U3" a URL under
// section 3, "-u2" and "-s2" delete URL or section 2, "m1:5" files URL 1
// under 5, "R" renumbers, "C" clears. Returns "urls | sections | counters".
std::string run(const std::string& script) {
  BmStore store;
  std::istringstream in(script);
  std::string op;
  int n = 0;
  while (in >> op) {
    const std::string tail = op.substr(op[0] == '-' ? 2 : 1);
    if (op == "S") store.section_add("S" + std::to_string(n++));
    else if (op[0] == 'U') store.url_add(std::stoi(tail), "http://u/", "T");
    else if (op.starts_with("-u")) store.url_delete(std::stoi(tail));
    else if (op.starts_with("-s")) store.section_delete(std::stoi(tail));
    else if (op[0] == 'm') store.url_set_section(std::stoi(tail), std::stoi(tail.substr(tail.find(':') + 1)));
    else if (op == "R") store.store_renumber();
    else if (op == "C") store.store_clear();
  }
  std::string out;
  store.for_each_url([&](const BmUrl& u) { out += std::to_string(u.key) + "/" + std::to_string(u.section) + " "; });
  out += "|";
  for (const BmSection& s : store.sections()) out += " " + std::to_string(s.key);
  return out + " | " + std::to_string(store.url_counter()) + " " + std::to_string(store.section_counter());
}

TEST(BmStore, KeysOrdersAndCounters) {
  struct Case {
    const char* script;
    const char* expected;
  };
  const Case cases[] = {
      {"U0", "1/0 | | 1 0"},
      {"S", "| 0 | 0 1"},
      {"U0 U0 U0 -u2 U0", "1/0 3/0 4/0 | | 4 0"},
      {"U0 -u1 U0", "1/0 | | 1 0"},
      {"S -s0 S", "| 0 | 0 1"},
      {"U0 U0 -u9", "1/0 2/0 | | 2 0"},
      {"U0 -u9", "1/0 | | 1 0"},
      // The cascade finds URLs wherever they stand.
      {"S S U0 U1 U0 U1 U0 -s0", "2/1 4/1 | 1 | 5 2"},
      // No section 3: URLs carrying 3 stay.
      {"S U3 U0 -s3", "1/3 2/0 | 0 | 2 1"},
      // The cascade empties url_list, so its counter starts again.
      {"S S U1 U1 -s1 U0", "1/0 | 0 | 1 2"},
      {"S U0 m1:9", "1/9 | 0 | 1 1"},
      {"S U0 m7:0", "1/0 | 0 | 1 1"},
      {"R", "| 0 | 0 1"},
      {"S S S S S S S S -s1 -s2 -s4 -s5 -s6 U3 U7 U1 U5 U0 R", "1/1 2/2 3/1 4/5 5/0 | 0 1 2 | 5 8"},
      {"S S S S S S S S -s1 -s2 -s4 -s5 -s6 R S", "| 0 1 2 8 | 0 9"},
      {"S S U1 U0 R", "1/1 2/0 | 0 1 | 2 2"},
      {"S S S -s1 U2 R R", "1/1 | 0 1 | 1 3"},
      {"S S U0 U1 U5 C", "| | 0 0"},
      {"S S U0 U1 C U0 S", "1/0 | 0 | 1 1"},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.script), c.expected) << c.script;
}

TEST(BmStore, RenumberOnEmptyListAddsUnclassified) {
  BmStore store;
  store.store_renumber();
  ASSERT_EQ(store.section_count(), 1u);
  EXPECT_EQ(store.sections()[0].title, "Unclassified");
  EXPECT_EQ(store.section_find(0)->title, "Unclassified");
}

TEST(BmStore, TitlesAreReplacedOnlyWhenTheyDiffer) {
  BmStore store;
  store.section_add("News");
  store.url_add(0, "http://a/", "Same");
  store.url_add(0, "http://a/", "Same");
  const char* before = store.url_find(1)->title().data();
  store.url_set_title(1, "Same");
  EXPECT_EQ(store.url_find(1)->title().data(), before);
  store.url_set_title(1, "Other, and longer");
  EXPECT_EQ(store.url_find(1)->title(), "Other, and longer");
  EXPECT_EQ(store.url_find(1)->url(), "http://a/");
  EXPECT_EQ(store.url_find(2)->title(), "Same");
  store.section_set_title(0, "Old news");
  store.section_set_title(4, "Nobody");
  EXPECT_EQ(store.section_find(0)->title, "Old news");
  EXPECT_EQ(store.url_find(3), nullptr);
  EXPECT_EQ(store.section_find(1), nullptr);
}

// What a page learns of a URL's texts is kept beside their lengths: it must
// never change the texts, and a new title is not known to be plain.
TEST(BmStore, KnowingATextIsPlainChangesNothingElse) {
  BmStore store;
  store.section_add("News");
  store.url_add(0, "http://a/", "First");
  const BmUrl& u = *store.url_find(1);
  EXPECT_FALSE(u.url_plain());
  EXPECT_FALSE(u.title_plain());
  u.learn_url_plain();
  u.learn_title_plain();
  EXPECT_EQ(u.url(), "http://a/");
  EXPECT_EQ(u.title(), "First");
  EXPECT_TRUE(u.url_plain() && u.title_plain());
  store.url_set_title(1, "Second, longer");
  const BmUrl& v = *store.url_find(1);
  EXPECT_EQ(v.url(), "http://a/");
  EXPECT_EQ(v.title(), "Second, longer");
  EXPECT_TRUE(v.url_plain());
  EXPECT_FALSE(v.title_plain());
}

// Pages copy a short text as one fixed block that reaches past its end:
// those bytes must lie inside the text's chunk for every length, at the end
// of a chunk and in a chunk of a text's own (ASan tells an overrun).
TEST(BmStore, EveryTextHasAFixedBlockOfItsChunkAfterIt) {
  BmStore store;
  store.section_add("S");
  std::vector<std::string> urls;
  for (size_t len = 0; urls.size() < 3000; len = (len * 7 + 13) % 700) urls.push_back(std::string(len, 'u'));
  urls.push_back(std::string(TextArena::kSmallChunk, 'L'));
  for (const std::string& u : urls) store.url_add(0, u, "t");
  std::vector<char> sink(2 * TextArena::kSmallChunk);
  store.for_each_url([&](const BmUrl& u) {
    std::memcpy(sink.data(), u.title().data() + u.title().size() + 1, TextArena::kReadPast);
    std::memcpy(sink.data(), u.url().data(), std::max(u.url().size(), TextArena::kReadPast));
  });
  EXPECT_EQ(store.url_count(), urls.size());
}

// Retitling and deleting leave old texts behind; once they outweigh the
// live ones the texts are repacked, and every URL must still read back its
// own URL and latest title (a stale text would show under ASan too). The
// texts run to a few megabytes, past the size where the arena switches to
// large-page chunks, before and after the repack.
TEST(BmStore, TextsSurviveRepackingAfterManyRetitlesAndDeletes) {
  BmStore store;
  store.section_add("S");
  const int n = 60000;
  auto title = [](int key, int round) { return std::string(80, 'a' + round) + std::to_string(key); };
  for (int k = 1; k <= n; ++k) store.url_add(0, "http://u/" + std::to_string(k), title(k, 0));
  for (int round = 1; round <= 4; ++round)
    for (int k = 1; k <= n; ++k) store.url_set_title(k, title(k, round));
  for (int k = 1; k <= n; k += 2) store.url_delete(k);
  for (int k = 1; k <= n; ++k) {
    const BmUrl* u = store.url_find(k);
    if (k % 2 == 1) {
      EXPECT_EQ(u, nullptr);
      continue;
    }
    ASSERT_NE(u, nullptr) << k;
    EXPECT_EQ(u->url(), "http://u/" + std::to_string(k));
    EXPECT_EQ(u->title(), title(k, 4));
  }
  store.url_add(0, "http://last/", "Last");
  EXPECT_EQ(store.url_find(n + 1)->title(), "Last");
}

// The store's operations, written the plain way: linked lists walked from
// the head, the cascade searching again after each deletion.
struct ListModel {
  struct Url { int key, section; std::string title; };
  struct Section { int key, old_key; std::string title; };
  std::list<Url> urls;
  std::list<Section> sections;
  int url_counter = 0, section_counter = 0;

  void url_add(int section, const std::string& title) { urls.push_back({++url_counter, section, title}); }
  void section_add(const std::string& title) { sections.push_back({section_counter++, 0, title}); }
  void url_delete(int key) {
    for (auto it = urls.begin(); it != urls.end(); ++it)
      if (it->key == key) { urls.erase(it); break; }
    if (urls.empty()) url_counter = 0;
  }
  void section_delete(int key) {
    for (auto it = sections.begin(); it != sections.end(); ++it)
      if (it->key == key) {
        sections.erase(it);
        for (;;) {
          auto u = urls.begin();
          while (u != urls.end() && u->section != key) ++u;
          if (u == urls.end()) break;
          url_delete(u->key);
        }
        break;
      }
    if (sections.empty()) section_counter = 0;
  }
  void renumber() {
    if (sections.empty()) section_add("Unclassified");
    int i = 0;
    for (auto& s : sections) { s.old_key = s.key; s.key = i++; }
    for (auto& s : sections)
      if (s.old_key != s.key)
        for (auto& u : urls)
          if (u.section == s.old_key) u.section = s.key;
  }
  std::string describe() const {
    std::string out;
    for (const auto& s : sections) out += std::to_string(s.key) + ":" + s.title + "\n";
    for (const auto& u : urls)
      out += std::to_string(u.key) + ">" + std::to_string(u.section) + ":http://u/|" + u.title + "\n";
    return out + std::to_string(url_counter) + " " + std::to_string(section_counter);
  }
};

std::string describe_with_counters(const BmStore& s) {
  return describe(s) + std::to_string(s.url_counter()) + " " + std::to_string(s.section_counter());
}

// Long random runs reach the deleted-slot sweeps and every counter reset.
TEST(BmStore, BehavesLikeThePlainLists) {
  std::mt19937 rng(7);
  for (int run = 0; run < 40; ++run) {
    BmStore store;
    ListModel model;
    for (int step = 0; step < 600; ++step) {
      const int pick = static_cast<int>(rng() % 100);
      const int key = static_cast<int>(rng() % (model.url_counter + 3));
      const int sec = static_cast<int>(rng() % (model.section_counter + 3)) - 1;
      const std::string title = "t" + std::to_string(rng() % 5);
      if (pick < 35) { store.url_add(sec, "http://u/", title); model.url_add(sec, title); }
      else if (pick < 50) { store.section_add(title); model.section_add(title); }
      else if (pick < 70) { store.url_delete(key); model.url_delete(key); }
      else if (pick < 78) { store.section_delete(sec); model.section_delete(sec); }
      else if (pick < 85) {
        store.url_set_section(key, sec);
        for (auto& u : model.urls) if (u.key == key) { u.section = sec; break; }
      } else if (pick < 92) {
        store.url_set_title(key, title);
        for (auto& u : model.urls) if (u.key == key) { u.title = title; break; }
      } else if (pick < 98) { store.store_renumber(); model.renumber(); }
      else { store.store_clear(); model = ListModel{}; }
      ASSERT_EQ(describe_with_counters(store), model.describe()) << "run " << run << " step " << step;
    }
  }
}

TEST(BmStore, DeletingManySectionsAtOnceEqualsOneAfterAnother) {
  std::mt19937 rng(11);
  for (int run = 0; run < 200; ++run) {
    BmStore one, many;
    for (BmStore* s : {&one, &many}) {
      std::mt19937 fill(static_cast<unsigned>(run));
      const int sections = 1 + static_cast<int>(fill() % 8);
      for (int i = 0; i < sections; ++i) s->section_add("s");
      for (int i = 0; i < 30; ++i) s->url_add(static_cast<int>(fill() % 10), "u", "t");
    }
    std::vector<int> keys;
    for (int i = static_cast<int>(rng() % 6); i > 0; --i) keys.push_back(static_cast<int>(rng() % 10));
    for (int k : keys) one.section_delete(k);
    many.section_delete_many(keys);
    ASSERT_EQ(describe_with_counters(many), describe_with_counters(one)) << "run " << run;
  }
}

TEST(SectionGroups, UrlsOfEachSectionInListOrderWithoutOrphans) {
  BmStore store;
  store.section_add("A");
  store.section_add("B");
  store.url_add(1, "b1", "");
  store.url_add(0, "a1", "");
  store.url_add(5, "orphan", "");
  store.url_add(1, "b2", "");
  store.url_add(0, "a2", "");
  SectionGroups groups(store);
  auto urls = [&](size_t i) {
    std::string out;
    for (const BmUrl* u : groups.urls_of(i)) out += std::string(u->url()) + " ";
    return out;
  };
  EXPECT_EQ(urls(0), "a1 a2 ");
  EXPECT_EQ(urls(1), "b1 b2 ");
  // Grouped again in the same memory: a deleted URL's slot is passed over,
  // and keys that are no longer 0..n-1 are searched for.
  store.url_delete(2);
  groups.regroup(store);
  EXPECT_EQ(urls(0), "a2 ");
  EXPECT_EQ(urls(1), "b1 b2 ");
  store.section_delete(0);
  store.url_add(1, "b3", "");
  groups.regroup(store);
  EXPECT_EQ(urls(0), "b1 b2 b3 ");
}
}  // namespace
