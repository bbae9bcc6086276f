// The three-way merge as a pure function: every pair of changes on the two
// sides, and the identities over random stores edited at random.
#include "tools/shelfctl/merge/three_way_merge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <sstream>

#include "store/bm_file.h"
#include "store/bm_write.h"
#include "tests/support/store_fixture.h"
#include "tools/shelfctl/merge/bookmark_records.h"

namespace {

// "A: a b=2 | B:" is section A holding http://a/ titled "a" and http://b/
// titled "2", then an empty section B.
Bookmarks parse(const std::string& text) {
  Bookmarks out;
  std::istringstream sections(text);
  std::string part;
  // Each part between bars is one section and must hold a colon, which ends its title. Empty text
  // gives no sections at all.
  while (std::getline(sections, part, '|')) {
    const size_t colon = part.find(':');
    Section& s = out.emplace_back();
    s.title = part.substr(part.find_first_not_of(' '), colon - part.find_first_not_of(' '));
    std::istringstream words(part.substr(colon + 1));
    std::string w;
    while (words >> w) {
      const size_t eq = w.find('=');
      const std::string name = w.substr(0, eq);
      s.urls.push_back({"http://" + name + "/", eq == std::string::npos ? name : w.substr(eq + 1)});
    }
  }
  return out;
}

// The reverse of parse, so a merge can be compared as one line of text and a failure shows both
// sides in the tables' notation.
std::string show(const Bookmarks& b) {
  std::string out;
  for (const Section& s : b) {
    if (!out.empty()) out += " |";
    out += (out.empty() ? "" : " ") + s.title + ":";
    for (const Bookmark& u : s.urls) {
      const std::string name = u.url.substr(7, u.url.size() - 8);
      out += " " + name + (u.title == name ? "" : "=" + u.title);
    }
  }
  return out;
}

// The records whatever their order: sections by title, each with its URLs.
std::multiset<std::string> records(const Bookmarks& b) {
  // Multisets, so two equal records count as two. With plain sets, a merge that dropped or doubled
  // a copy would look the same as a correct one.
  std::multiset<std::string> out;
  for (const Section& s : b) {
    std::multiset<std::string> urls;
    for (const Bookmark& u : s.urls) urls.insert(u.url + " " + u.title);
    std::string line = s.title + ":";
    for (const std::string& u : urls) line += " " + u;
    out.insert(line);
  }
  return out;
}

// In the changes below, c is the bookmark that gets deleted, retitled or moved, while d stays
// beside it to show what happens to an untouched neighbour.
constexpr const char* kBase = "A: a b | B: c d | C: e";
// One change of each kind, as the server makes it.
constexpr const char* kAdd = "A: a b | B: c d x | C: e";
constexpr const char* kDelete = "A: a b | B: d | C: e";
constexpr const char* kRetitle = "A: a b | B: c=2 d | C: e";
// c leaves B and goes to the end of A, keeping its title.
constexpr const char* kMove = "A: a b c | B: d | C: e";
constexpr const char* kSectionAdd = "A: a b | B: c d | C: e | N:";
// Takes c and d along with the section.
constexpr const char* kSectionDelete = "A: a b | C: e";
constexpr const char* kSectionRetitle = "A: a b | Bee: c d | C: e";

// One merge: the two sides, the expected result in parse's notation, and how many conflicts must
// be reported, none unless given.
struct Row {
  const char* ours;
  const char* theirs;
  const char* merged;
  size_t conflicts = 0;
};

// Seven kinds of change on each side make 49 rows, every pair in both orders, and none is a
// conflict. A change wins over a deletion: c retitled here and deleted there stays as "c=2". Title
// and place merge separately, so a retitle and a move give "c=2" in A. A deleted section comes
// back if the other side added to it, but only with what was added or changed: "B: x", without c
// and d.
const Row kPairs[] = {
    {kAdd, kAdd, "A: a b | B: c d x | C: e"},
    {kAdd, kDelete, "A: a b | B: d x | C: e"},
    {kAdd, kRetitle, "A: a b | B: c=2 d x | C: e"},
    {kAdd, kMove, "A: a b c | B: d x | C: e"},
    {kAdd, kSectionAdd, "A: a b | B: c d x | C: e | N:"},
    {kAdd, kSectionDelete, "A: a b | B: x | C: e"},
    {kAdd, kSectionRetitle, "A: a b | Bee: c d x | C: e"},
    {kDelete, kAdd, "A: a b | B: d x | C: e"},
    {kDelete, kDelete, "A: a b | B: d | C: e"},
    {kDelete, kRetitle, "A: a b | B: c=2 d | C: e"},
    {kDelete, kMove, "A: a b c | B: d | C: e"},
    {kDelete, kSectionAdd, "A: a b | B: d | C: e | N:"},
    {kDelete, kSectionDelete, "A: a b | C: e"},
    {kDelete, kSectionRetitle, "A: a b | Bee: d | C: e"},
    {kRetitle, kAdd, "A: a b | B: c=2 d x | C: e"},
    {kRetitle, kDelete, "A: a b | B: c=2 d | C: e"},
    {kRetitle, kRetitle, "A: a b | B: c=2 d | C: e"},
    {kRetitle, kMove, "A: a b c=2 | B: d | C: e"},
    {kRetitle, kSectionAdd, "A: a b | B: c=2 d | C: e | N:"},
    {kRetitle, kSectionDelete, "A: a b | B: c=2 | C: e"},
    {kRetitle, kSectionRetitle, "A: a b | Bee: c=2 d | C: e"},
    {kMove, kAdd, "A: a b c | B: d x | C: e"},
    {kMove, kDelete, "A: a b c | B: d | C: e"},
    {kMove, kRetitle, "A: a b c=2 | B: d | C: e"},
    {kMove, kMove, "A: a b c | B: d | C: e"},
    {kMove, kSectionAdd, "A: a b c | B: d | C: e | N:"},
    {kMove, kSectionDelete, "A: a b c | C: e"},
    {kMove, kSectionRetitle, "A: a b c | Bee: d | C: e"},
    {kSectionAdd, kAdd, "A: a b | B: c d x | C: e | N:"},
    {kSectionAdd, kDelete, "A: a b | B: d | C: e | N:"},
    {kSectionAdd, kRetitle, "A: a b | B: c=2 d | C: e | N:"},
    {kSectionAdd, kMove, "A: a b c | B: d | C: e | N:"},
    {kSectionAdd, kSectionAdd, "A: a b | B: c d | C: e | N:"},
    {kSectionAdd, kSectionDelete, "A: a b | C: e | N:"},
    {kSectionAdd, kSectionRetitle, "A: a b | Bee: c d | C: e | N:"},
    {kSectionDelete, kAdd, "A: a b | B: x | C: e"},
    {kSectionDelete, kDelete, "A: a b | C: e"},
    {kSectionDelete, kRetitle, "A: a b | B: c=2 | C: e"},
    {kSectionDelete, kMove, "A: a b c | C: e"},
    {kSectionDelete, kSectionAdd, "A: a b | C: e | N:"},
    {kSectionDelete, kSectionDelete, "A: a b | C: e"},
    // The section is kept with the other side's retitle; the URLs that
    // side left alone go with the deletion.
    {kSectionDelete, kSectionRetitle, "A: a b | Bee: | C: e"},
    {kSectionRetitle, kAdd, "A: a b | Bee: c d x | C: e"},
    {kSectionRetitle, kDelete, "A: a b | Bee: d | C: e"},
    {kSectionRetitle, kRetitle, "A: a b | Bee: c=2 d | C: e"},
    {kSectionRetitle, kMove, "A: a b c | Bee: d | C: e"},
    {kSectionRetitle, kSectionAdd, "A: a b | Bee: c d | C: e | N:"},
    {kSectionRetitle, kSectionDelete, "A: a b | Bee: | C: e"},
    {kSectionRetitle, kSectionRetitle, "A: a b | Bee: c d | C: e"},
};

// Different changes of one record, and placements only THEIRS knows.
const Row kClashesAndPlaces[] = {
    {kRetitle, "A: a b | B: c=3 d | C: e", "A: a b | B: c=2 d | C: e", 1},
    {kMove, "A: a b | B: d | C: c e", "A: a b c | B: d | C: e", 1},
    {kSectionRetitle, "A: a b | Bea: c d | C: e", "A: a b | Bee: c d | C: e", 1},
    {kAdd, "A: a b | B: c d x=other | C: e", "A: a b | B: c d x | C: e", 1},
    {"A: a b | B: c d y | C: e", "A: a b | B: x c d | C: e", "A: a b | B: x c d y | C: e"},
    {"A: a b | B: c d | C: e | O:", "N: n | A: a b | B: c d | C: e", "N: n | A: a b | B: c d | C: e | O:"},
    // Two retitled sections and a deleted one: each paired by what it holds.
    {"A2: a b | B: c d | C: e", "A: a b | B2: c d | C: e", "A2: a b | B2: c d | C: e"},
    {"A: a b | C: e", "A: a b | B: c d | C2: e", "A: a b | C2: e"},
};

void check(const char* base, const Row& row) {
  SCOPED_TRACE(std::string("ours  ") + row.ours + "\ntheirs " + row.theirs);
  const Bookmarks b = parse(base), o = parse(row.ours), t = parse(row.theirs);
  const MergeOutcome m = merge_bookmarks(b, o, t);
  EXPECT_EQ(show(m.merged), row.merged);
  EXPECT_EQ(m.conflicts.size(), row.conflicts) << testing::PrintToString(m.conflicts);
  // Without conflicts, neither side may be favoured, so swapping them must give the same records.
  // Only the order may differ, hence records() and not show(). With a conflict the swapped merge
  // would keep the other value, so the comparison would not hold.
  if (row.conflicts == 0) {
    EXPECT_EQ(records(merge_bookmarks(b, t, o).merged), records(m.merged));
  }
}

TEST(ThreeWayMerge, EveryPairOfChanges) {
  for (const Row& row : kPairs) check(kBase, row);
}

// Clashes cover a title, a place, a section title, and one address added by both sides under
// different titles. For places, theirs has x before c and ours has y after d, and the result is "x
// c d y": a record known to theirs alone goes next to its neighbours from there, not to the end.
TEST(ThreeWayMerge, ClashesKeepOursAndTheirsAloneIsPlacedByItsNeighbours) {
  for (const Row& row : kClashesAndPlaces) check(kBase, row);
}

TEST(ThreeWayMerge, ClashesAreNamed) {
  const MergeOutcome m = merge_bookmarks(parse(kBase), parse("A: a b | Bee: c=2 d | C: e"),
                                         parse("A: a b | Bea: c=3 d | C: e"));
  // The vectors are compared in order, so clashes over bookmarks must come before those over
  // sections. The section is named by its title in the base, the one name both sides started from.
  EXPECT_EQ(m.conflicts, (std::vector<std::string>{
                             "both sides changed the title of http://c/: kept \"2\", not \"3\"",
                             "both sides changed the title of the section \"B\": kept \"Bee\", not \"Bea\""}));
}

TEST(ThreeWayMerge, CopiesOfOneAddressAreTheNthWithTheNth) {
  // In the second row ours adds a second c to B while theirs retitles the first, so the result is
  // "c=2 c": the new title must not reach the added copy. In the last row ours adds c to A
  // although B and C already hold it, and it stays, because an address may occur more than once.
  const Row rows[] = {
      // The copy in B is deleted, the one in C retitled: the section tells them apart.
      {"A: a | C: c", "A: a | B: c | C: c=2", "A: a | C: c=2"},
      // Within one section the n-th copy goes with the n-th.
      {"A: a | B: c c | C: c", "A: a | B: c=2 | C: c", "A: a | B: c=2 c | C: c"},
      {"A: a c | B: c | C: c", "A: a | B: c | C: c x", "A: a c | B: c | C: c x"},
  };
  for (const Row& row : rows) check("A: a | B: c | C: c", row);
}

// The order of the sections, and of the URLs of a section, is the side's
// that changed it; OURS's, with a line, when both changed it differently.
TEST(ThreeWayMerge, AReorderOnOneSideIsKept) {
  const Row rows[] = {
      // Sections, one side only.
      {kAdd, "C: e | A: a b | B: c d", "C: e | A: a b | B: c d x"},
      {"B: c d | A: a b | C: e", kSectionAdd, "B: c d | A: a b | C: e | N:"},
      {kSectionRetitle, "C: e | A: a b | B: c d", "C: e | A: a b | Bee: c d"},
      // The URLs of a section, one side only; a URL the other side added
      // stays after the one it followed there.
      {kAdd, "A: b a | B: c d | C: e", "A: b a | B: c d x | C: e"},
      {kAdd, "A: a b | B: d c | C: e", "A: a b | B: d x c | C: e"},
      {"A: b a | B: c d | C: e", kDelete, "A: b a | B: d | C: e"},
      // Both sides: in different lists, or the same change, is no clash.
      {"A: b a | B: c d | C: e", "A: a b | B: d c | C: e", "A: b a | B: d c | C: e"},
      {"C: e | A: b a | B: c d", "C: e | A: b a | B: c d x", "C: e | A: b a | B: c d x"},
      {"B: c d | A: a b | C: e", "C: e | A: a b | B: c d", "B: c d | A: a b | C: e", 1},
  };
  for (const Row& row : rows) check(kBase, row);
  check("A: a b c", {"A: c a b", "A: b a c", "A: c a b", 1});
}

// Random stores, edited by the store's own operations as the server edits
// them, and saved as a save writes them.
class RandomSide {
 public:
  // The generator is held by reference, so both sides draw from one sequence and a failing seed
  // can be replayed; it must outlive the object. Both stores are built from the same base, which
  // gives a base record the same key in each.
  RandomSide(std::mt19937& rng, const Bookmarks& base, char side) : rng_(rng), store_(store_of(base)), side_(side) {}

  void edit(int steps) {
    for (int i = 0; i < steps; ++i) step();
  }
  Bookmarks saved() const { return bookmarks_of(store_); }
  const BmStore& store() const { return store_; }

 private:
  // The side's letter keeps the names of the two sides apart, and the counter, shared by all
  // kinds, keeps them unique within a side: "So0", then "uo1".
  std::string fresh(const char* kind) { return std::string(kind) + side_ + std::to_string(next_++); }
  // A number from 0 to n - 1. n must be at least 1, since the distribution has no valid range
  // otherwise.
  int any(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  // Needs at least one section; step() sees to that before calling it.
  int some_section() { return store_.sections()[static_cast<size_t>(any(static_cast<int>(store_.section_count())))].key; }
  int some_url() {
    std::vector<int> keys;
    store_.for_each_url([&](const BmUrl& u) { keys.push_back(u.key); });
    // -1 stands for a store without URLs, and the callers then skip the edit.
    return keys.empty() ? -1 : keys[static_cast<size_t>(any(static_cast<int>(keys.size())))];
  }

  void step() {
    const int kind = any(8);
    // A store without sections always gets one, whatever was drawn, so the cases below can rely on
    // some_section().
    if (store_.section_count() == 0 || kind == 0) {
      store_.section_add(fresh("S"));
      return;
    }
    // A step may change nothing: there may be no URL to edit, or a move may pick the section the
    // URL is already in. The number of steps is therefore only an upper limit on the edits.
    const int url = some_url();
    switch (kind) {
      case 1:
      case 2:
        // Now and then both sides add the same address.
        store_.url_add(some_section(), any(4) == 0 ? "http://both" + std::to_string(any(3)) + "/" : "http://" + fresh("u") + "/",
                       fresh("t"));
        break;
      case 3:
        if (url >= 0) store_.url_delete(url);
        break;
      case 4:
        if (url >= 0) store_.url_set_title(url, fresh("t"));
        break;
      case 5:
        if (url >= 0) store_.url_set_section(url, some_section());
        break;
      case 6:
        // Kind 6 deletes in one draw of three, about one step in 24, so most runs keep sections
        // for the other edits to work on.
        if (any(3) == 0) store_.section_delete(some_section());
        break;
      case 7:
        store_.section_set_title(some_section(), fresh("S"));
        break;
    }
  }

  std::mt19937& rng_;
  BmStore store_;
  char side_;
  int next_ = 0;
};

Bookmarks random_base(std::mt19937& rng) {
  Bookmarks b;
  const int sections = std::uniform_int_distribution<int>(0, 5)(rng);
  // Runs on across sections, so no address occurs twice in the base. The deletion check below
  // looks records up by address alone and depends on this.
  int url = 0;
  for (int s = 0; s < sections; ++s) {
    Section& sec = b.emplace_back();
    sec.title = "Base " + std::to_string(s);
    const int urls = std::uniform_int_distribution<int>(0, 6)(rng);
    for (int u = 0; u < urls; ++u, ++url) sec.urls.push_back({"http://b" + std::to_string(url) + "/", "title " + std::to_string(url)});
  }
  return b;
}

// What an edit of the file by hand adds to the store's operations, which
// keep the order: now and then two sections swapped, or a section's URLs
// turned round.
void reorder_now_and_then(std::mt19937& rng, Bookmarks& b) {
  auto any = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
  if (b.size() < 2) return;
  switch (any(4)) {
    case 0:
      std::swap(b[any(b.size())], b[any(b.size())]);
      break;
    case 1: {
      std::vector<Bookmark>& urls = b[any(b.size())].urls;
      std::reverse(urls.begin(), urls.end());
      break;
    }
  }
}

std::set<std::string> addresses(const Bookmarks& b) {
  std::set<std::string> out;
  for (const Section& s : b)
    for (const Bookmark& u : s.urls) out.insert(u.url);
  return out;
}

// What a server loads from the result written as a save writes it.
Bookmarks reread(const Bookmarks& merged, const TempDir& dir, std::string& text) {
  BmStore store = store_of(merged);
  const std::string path = dir.file("merged.txt");
  EXPECT_TRUE(write_store_file(store, path, posix_file_ops()).ok());
  text = read_file(path);
  BmStore loaded;
  loaded.bm_path = path;
  EXPECT_EQ(bm_load(loaded), LOAD_OK);
  EXPECT_FALSE(loaded.unread_lines);
  return bookmarks_of(loaded);
}

TEST(ThreeWayMerge, PropertiesOverRandomEdits) {
  TempDir dir;
  for (unsigned seed = 1; seed <= 3000; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    const Bookmarks base = random_base(rng);
    RandomSide ours(rng, base, 'o'), theirs(rng, base, 't');
    ours.edit(std::uniform_int_distribution<int>(0, 8)(rng));
    theirs.edit(std::uniform_int_distribution<int>(0, 8)(rng));
    Bookmarks o = ours.saved(), t = theirs.saved();
    reorder_now_and_then(rng, o);
    reorder_now_and_then(rng, t);

    ASSERT_EQ(merge_bookmarks(base, o, o).merged, o) << show(base) << "\n" << show(o);
    ASSERT_EQ(merge_bookmarks(base, base, t).merged, t) << show(base) << "\n" << show(t);
    ASSERT_EQ(merge_bookmarks(base, o, base).merged, o) << show(base) << "\n" << show(o);

    const MergeOutcome m = merge_bookmarks(base, o, t);
    const std::string context = show(base) + "\nours   " + show(o) + "\ntheirs " + show(t) + "\nmerged " + show(m.merged);
    const std::set<std::string> in_base = addresses(base), merged = addresses(m.merged);
    for (const Bookmarks* side : {&o, &t})
      for (const std::string& url : addresses(*side))
        ASSERT_TRUE(in_base.contains(url) || merged.contains(url)) << url << " added, lost\n" << context;

    // A base URL one side deleted and the other left as it was, in a
    // section of the same title, is gone. (Where the other side retitled
    // the section, what the section holds tells which one it was: the
    // tables show that.)
    const BmStore start = store_of(base);
    std::string kept_deleted;
    start.for_each_url([&](const BmUrl& b) {
      for (const auto& [gone, kept] : {std::pair{&ours, &theirs}, std::pair{&theirs, &ours}}) {
        const BmUrl* other = kept->store().url_find(b.key);
        if (gone->store().url_find(b.key) || !other || other->title() != b.title() || other->section != b.section ||
            kept->store().section_find(b.section)->title != start.section_find(b.section)->title)
          continue;
        if (merged.contains(std::string(b.url()))) kept_deleted += std::string(b.url()) + " ";
      }
    });
    ASSERT_EQ(kept_deleted, "") << "deleted on one side, untouched on the other, kept\n" << context;

    if (m.conflicts.empty()) {
      ASSERT_EQ(records(merge_bookmarks(base, t, o).merged), records(m.merged)) << context;
    }

    std::string text;
    const Bookmarks loaded = reread(m.merged, dir, text);
    // A save gives a file without sections its "Unclassified" one.
    ASSERT_EQ(loaded, m.merged.empty() ? parse("Unclassified:") : m.merged) << context;
    ASSERT_TRUE(unreadable_lines(text).empty()) << text;
    ASSERT_EQ(text.find("<<<<<<<"), std::string::npos);
  }
}

}  // namespace
