#include "tools/shelfctl/merge/three_way_merge.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "platform/big_page_allocator.h"
#include "tools/shelfctl/merge/bookmark_records.h"

namespace {
// Indices of records within a file, and of records across the three.
using Idx = uint32_t;
constexpr Idx kNone = UINT32_MAX;
// A table of one entry per record has a mapping of its own, which goes
// back to the system when the table goes.
template <class T>
using Table = std::vector<T, BigPageAllocator<T>>;
enum Side { BASE = 0, OURS = 1, THEIRS = 2 };

uint64_t digest(std::string_view s) { return std::hash<std::string_view>()(s); }
// A URL's address within a section of a title, as one key.
uint64_t in_section(uint64_t url, uint64_t title) {
  return url ^ (title + 0x9e3779b97f4a7c15ULL + (url << 6) + (url >> 2));
}

// One file's records as the merge compares them: a URL's address and title
// by 64-bit digests, so that the base need not be held, which two different
// texts share with a chance of about one in ten million even among the
// texts of three files of a million bookmarks. A section's URLs are a run
// of them, in file order; `text` points at the record that holds a URL's
// texts, where the merge may need them.
struct Flat {
  std::vector<std::string> titles;  // per section
  Table<uint64_t> title_key;        // per section
  Table<Idx> first;                 // per section, and one past the last
  Table<uint64_t> url_key;          // per URL
  Table<uint64_t> url_title;        // per URL
  Table<Idx> section;               // per URL
  Table<const BmUrl*> text;         // per URL, or empty where no text is kept

  Flat(const BmStore& store, bool keep_text) {
    const SectionGroups groups(store);
    const size_t n = store.url_count();
    url_key.reserve(n);
    url_title.reserve(n);
    section.reserve(n);
    if (keep_text) text.reserve(n);
    for (size_t s = 0; s < store.sections().size(); ++s) {
      titles.push_back(store.sections()[s].title);
      title_key.push_back(digest(titles.back()));
      first.push_back(static_cast<Idx>(url_key.size()));
      for (const BmUrl* u : groups.urls_of(s)) {
        url_key.push_back(digest(u->url()));
        url_title.push_back(digest(u->title()));
        section.push_back(static_cast<Idx>(s));
        if (keep_text) text.push_back(u);
      }
    }
    first.push_back(static_cast<Idx>(url_key.size()));
  }
  Idx urls() const { return static_cast<Idx>(url_key.size()); }
  Idx sections() const { return static_cast<Idx>(titles.size()); }
  uint64_t key_in_section(Idx url) const { return in_section(url_key[url], title_key[section[url]]); }
};

struct Pairing {
  Table<Idx> a_to_b;
  Table<Idx> b_to_a;
  Pairing(Idx a, Idx b) : a_to_b(a, kNone), b_to_a(b, kNone) {}
  void pair(Idx a, Idx b) {
    a_to_b[a] = b;
    b_to_a[b] = a;
  }
};

Table<Idx> all_of(Idx n) {
  Table<Idx> v(n);
  for (Idx i = 0; i < n; ++i) v[i] = i;
  return v;
}

// Pairs the n-th unpaired item of `a` under a key with the n-th of `b`
// under the same key, among the items the index lists name. The waiting
// items of `b` are found through an open-addressed table of the first
// of each key; each links to the next of its key.
template <class KeyA, class KeyB>
void pair_by(const Table<Idx>& a, const Table<Idx>& b, Pairing& p, KeyA key_a, KeyB key_b) {
  size_t size = 16;
  while (size < 2 * b.size()) size *= 2;
  struct Slot {
    uint64_t key;
    Idx head = kNone, tail = kNone;
  };
  Table<Slot> table(size);
  Table<Idx> next(p.b_to_a.size(), kNone);
  auto slot_of = [&](uint64_t key) -> Slot& {
    for (size_t i = key & (size - 1);; i = (i + 1) & (size - 1))
      if (table[i].tail == kNone || table[i].key == key) return table[i];
  };
  for (const Idx j : b) {
    if (p.b_to_a[j] != kNone) continue;
    const uint64_t key = key_b(j);
    Slot& s = slot_of(key);
    if (s.tail == kNone)
      s = {key, j, j};
    else
      s.tail = next[s.tail] = j;
  }
  for (const Idx i : a) {
    if (p.a_to_b[i] != kNone) continue;
    Slot& s = slot_of(key_a(i));
    if (s.head == kNone) continue;
    p.pair(i, s.head);
    s.head = next[s.head];
  }
}

// A URL by its address, first within sections of the same title, so that a
// copy of an address added to another section leaves the old one matched.
void pair_urls(const Flat& a, const Table<Idx>& ai, const Flat& b, const Table<Idx>& bi, Pairing& p) {
  pair_by(ai, bi, p, [&](Idx i) { return a.key_in_section(i); }, [&](Idx j) { return b.key_in_section(j); });
  pair_by(ai, bi, p, [&](Idx i) { return a.url_key[i]; }, [&](Idx j) { return b.url_key[j]; });
}

void pair_sections(const Flat& a, const Table<Idx>& ai, const Flat& b, const Table<Idx>& bi,
                   Pairing& p) {
  pair_by(ai, bi, p, [&](Idx i) { return a.title_key[i]; }, [&](Idx j) { return b.title_key[j]; });
}

// For each section, the nearest one before it that is paired (kNone:
// none), which names the gap an unpaired section stands in.
Table<Idx> gaps(const Table<Idx>& partner) {
  Table<Idx> gap(partner.size(), kNone);
  Idx last = kNone;
  for (Idx s = 0; s < partner.size(); ++s) {
    gap[s] = last;
    if (partner[s] != kNone) last = s;
  }
  return gap;
}

// Pairs the sections of `a` with those of `b`, in order and never
// crossing, so that the pairs' weights add up to the most; a weight of 0
// never pairs.
template <class Weight>
void pair_in_order(const Table<Idx>& a, const Table<Idx>& b, Weight weight, Pairing& p) {
  const size_t n = a.size(), m = b.size();
  std::vector<size_t> best((n + 1) * (m + 1), 0);
  auto at = [&](size_t i, size_t j) -> size_t& { return best[i * (m + 1) + j]; };
  for (size_t i = 1; i <= n; ++i)
    for (size_t j = 1; j <= m; ++j) {
      const size_t w = weight(a[i - 1], b[j - 1]);
      at(i, j) = std::max({at(i - 1, j), at(i, j - 1), w > 0 ? at(i - 1, j - 1) + w : 0});
    }
  for (size_t i = n, j = m; i > 0 && j > 0;) {
    if (at(i, j) == at(i - 1, j)) {
      --i;
    } else if (at(i, j) == at(i, j - 1)) {
      --j;
    } else {
      p.pair(a[i - 1], b[j - 1]);
      --i;
      --j;
    }
  }
}

// A base section that has no namesake on the side was retitled when an
// unpaired section of the side stands in the same gap and holds its URLs
// (the most of them, where several do), or both are empty.
void pair_retitled(const Flat& base, const Flat& side, const Pairing& urls, Pairing& secs) {
  const Table<Idx> base_gap = gaps(secs.a_to_b);
  Table<Idx> side_gap = gaps(secs.b_to_a);
  for (Idx& g : side_gap)
    if (g != kNone) g = secs.b_to_a[g];
  std::map<Idx, std::pair<Table<Idx>, Table<Idx>>> unpaired;  // by gap
  for (Idx b = 0; b < secs.a_to_b.size(); ++b)
    if (secs.a_to_b[b] == kNone) unpaired[base_gap[b]].first.push_back(b);
  for (Idx s = 0; s < secs.b_to_a.size(); ++s)
    if (secs.b_to_a[s] == kNone) unpaired[side_gap[s]].second.push_back(s);
  // How many of b's URLs s holds, each outweighing every pair of empty
  // sections, which weighs 1: what a section holds tells more than where
  // it stands.
  const size_t per_url = secs.a_to_b.size() + 1;
  auto shared = [&](Idx b, Idx s) {
    const bool b_empty = base.first[b] == base.first[b + 1];
    const bool s_empty = side.first[s] == side.first[s + 1];
    if (b_empty || s_empty) return size_t{b_empty && s_empty};
    size_t n = 0;
    for (Idx u = base.first[b]; u < base.first[b + 1]; ++u) {
      const Idx v = urls.a_to_b[u];
      if (v != kNone && side.section[v] == s) n += per_url;
    }
    return n;
  };
  for (const auto& [gap, both] : unpaired)
    if (!both.first.empty() && !both.second.empty()) pair_in_order(both.first, both.second, shared, secs);
}

struct SideMatch {
  Pairing urls;  // base with the side
  Pairing secs;
};

SideMatch match_side(const Flat& base, const Flat& side) {
  SideMatch m{Pairing(base.urls(), side.urls()), Pairing(base.sections(), side.sections())};
  pair_urls(base, all_of(base.urls()), side, all_of(side.urls()), m.urls);
  pair_sections(base, all_of(base.sections()), side, all_of(side.sections()), m.secs);
  pair_retitled(base, side, m.urls, m.secs);
  return m;
}

// The records of the three files under one numbering: those of the base,
// then those added on a side, one added on both sides counted once.
struct Records {
  Table<std::array<Idx, 3>> at;  // per record: its index in each file, or kNone
  std::array<Table<Idx>, 3> id;  // per file: the record of each index
};

template <class PairAdded>
Records unify(const Pairing& ours, const Pairing& theirs, PairAdded pair_added) {
  Records r;
  const Idx base = static_cast<Idx>(ours.a_to_b.size());
  r.id[BASE] = all_of(base);
  r.id[OURS].assign(ours.b_to_a.size(), kNone);
  r.id[THEIRS].assign(theirs.b_to_a.size(), kNone);
  r.at.reserve(base);
  for (Idx b = 0; b < base; ++b) {
    r.at.push_back({b, ours.a_to_b[b], theirs.a_to_b[b]});
    if (ours.a_to_b[b] != kNone) r.id[OURS][ours.a_to_b[b]] = b;
    if (theirs.a_to_b[b] != kNone) r.id[THEIRS][theirs.a_to_b[b]] = b;
  }
  Table<Idx> added_ours, added_theirs;
  for (Idx o = 0; o < ours.b_to_a.size(); ++o)
    if (ours.b_to_a[o] == kNone) added_ours.push_back(o);
  for (Idx t = 0; t < theirs.b_to_a.size(); ++t)
    if (theirs.b_to_a[t] == kNone) added_theirs.push_back(t);
  Pairing both(static_cast<Idx>(ours.b_to_a.size()), static_cast<Idx>(theirs.b_to_a.size()));
  pair_added(added_ours, added_theirs, both);
  for (const Idx o : added_ours) {
    const Idx t = both.a_to_b[o];
    r.id[OURS][o] = static_cast<Idx>(r.at.size());
    if (t != kNone) r.id[THEIRS][t] = static_cast<Idx>(r.at.size());
    r.at.push_back({kNone, o, t});
  }
  for (const Idx t : added_theirs) {
    if (both.b_to_a[t] != kNone) continue;
    r.id[THEIRS][t] = static_cast<Idx>(r.at.size());
    r.at.push_back({kNone, kNone, t});
  }
  return r;
}

// The value of one field after the merge: the side's that changed it, OURS's
// when both did; `clash` is set when both changed it differently.
template <class T>
T pick(const std::optional<T>& base, const T& ours, const T& theirs, bool& clash) {
  if (base && ours == *base) return theirs;
  if (ours != theirs && (!base || theirs != *base)) clash = true;
  return ours;
}

// `list` with the items of `seq` that `wanted` picks put in: each after the
// nearest item before it in `seq` that `holds` (which tells what `list`
// holds) picks, else before the nearest one after it, else at the end.
template <class Holds, class Wanted>
Table<Idx> place(const Table<Idx>& list, const Table<Idx>& seq, Holds holds, Wanted wanted) {
  std::unordered_map<Idx, Table<Idx>> after, before;
  Table<Idx> pending;
  Idx anchor = kNone;
  for (const Idx r : seq) {
    if (holds(r)) {
      if (anchor == kNone && !pending.empty()) before[r] = std::exchange(pending, {});
      anchor = r;
    } else if (wanted(r)) {
      (anchor == kNone ? pending : after[anchor]).push_back(r);
    }
  }
  if (after.empty() && before.empty() && pending.empty()) return list;
  Table<Idx> out;
  for (const Idx r : list) {
    if (const auto it = before.find(r); it != before.end()) out.insert(out.end(), it->second.begin(), it->second.end());
    out.push_back(r);
    if (const auto it = after.find(r); it != after.end()) out.insert(out.end(), it->second.begin(), it->second.end());
  }
  out.insert(out.end(), pending.begin(), pending.end());
  return out;
}

// Built by appending: the optimiser's overlap warning misfires on a
// literal prepended to a temporary.
std::string quoted(std::string_view s) {
  std::string q = "\"";
  q += s;
  q += '"';
  return q;
}

// What the merge decided, in the result's order: per section its title and
// where its URLs' texts are, for building the result once the merge's own
// tables are gone.
struct Plan {
  struct Url {
    const BmUrl* address;
    const BmUrl* title;
  };
  std::vector<std::string> titles;
  Table<Idx> first;  // per section, and one past the last
  Table<Url> urls;
  std::vector<std::string> conflicts;
};

class Merge {
 public:
  Merge(const Flat& base, const Flat& ours, const Flat& theirs, const SideMatch& ours_match,
        const SideMatch& theirs_match)
      : flat_{&base, &ours, &theirs},
        secs_(unify(ours_match.secs, theirs_match.secs,
                    [&](const auto& o, const auto& t, Pairing& p) { pair_sections(ours, o, theirs, t, p); })),
        urls_(unify(ours_match.urls, theirs_match.urls,
                    [&](const auto& o, const auto& t, Pairing& p) { pair_urls(ours, o, theirs, t, p); })) {}

  Plan run() {
    decide_urls();
    decide_sections();
    Plan plan;
    const Table<Idx> order = section_order();
    const std::vector<Table<Idx>> filed = urls_by_section();
    for (const Idx s : order) {
      plan.titles.emplace_back(sec_title_[s]);
      plan.first.push_back(static_cast<Idx>(plan.urls.size()));
      for (const Idx u : filed[s])
        plan.urls.push_back({text_of(u, urls_.at[u][OURS] != kNone ? OURS : THEIRS), text_of(u, url_title_[u])});
    }
    plan.first.push_back(static_cast<Idx>(plan.urls.size()));
    plan.conflicts = std::move(conflicts_);
    return plan;
  }

 private:
  struct UrlState {
    uint64_t title;
    Idx section;  // a section record
  };

  std::optional<UrlState> url_state(Idx record, Side side) const {
    const Idx i = urls_.at[record][side];
    if (i == kNone) return std::nullopt;
    return UrlState{flat_[side]->url_title[i], secs_.id[side][flat_[side]->section[i]]};
  }
  std::optional<std::string_view> sec_title(Idx record, Side side) const {
    const Idx i = secs_.at[record][side];
    if (i == kNone) return std::nullopt;
    return flat_[side]->titles[i];
  }
  const BmUrl* text_of(Idx record, Side side) const { return flat_[side]->text[urls_.at[record][side]]; }
  std::string url_of(Idx record) const { return std::string(text_of(record, OURS)->url()); }
  std::string_view title_of_section(Idx record) const {
    for (const Side side : {OURS, THEIRS, BASE})
      if (const auto t = sec_title(record, side)) return *t;
    return {};
  }

  void decide_urls() {
    const Idx n = static_cast<Idx>(urls_.at.size());
    url_keep_.assign(n, false);
    url_title_.assign(n, OURS);
    url_sec_.assign(n, kNone);
    referenced_.assign(secs_.at.size(), false);
    for (Idx u = 0; u < n; ++u) {
      const auto b = url_state(u, BASE), o = url_state(u, OURS), t = url_state(u, THEIRS);
      if (!o && !t) continue;
      UrlState kept;
      if (o && t) {
        bool title_clash = false, sec_clash = false;
        kept.title = pick(b ? std::optional(b->title) : std::nullopt, o->title, t->title, title_clash);
        kept.section = pick(b ? std::optional(b->section) : std::nullopt, o->section, t->section, sec_clash);
        if (title_clash)
          conflicts_.push_back("both sides changed the title of " + url_of(u) + ": kept " +
                               quoted(text_of(u, OURS)->title()) + ", not " + quoted(text_of(u, THEIRS)->title()));
        if (sec_clash)
          conflicts_.push_back("both sides changed the section of " + url_of(u) + ": kept " +
                               quoted(title_of_section(o->section)) + ", not " + quoted(title_of_section(t->section)));
      } else {
        kept = o ? *o : *t;
        // Deleted on one side: gone unless the other side changed it.
        if (b && b->title == kept.title && b->section == kept.section) continue;
      }
      url_keep_[u] = true;
      url_title_[u] = o && o->title == kept.title ? OURS : THEIRS;
      url_sec_[u] = kept.section;
      referenced_[kept.section] = true;
    }
  }

  void decide_sections() {
    const Idx n = static_cast<Idx>(secs_.at.size());
    sec_keep_.assign(n, false);
    sec_title_.assign(n, {});
    for (Idx s = 0; s < n; ++s) {
      const auto b = sec_title(s, BASE), o = sec_title(s, OURS), t = sec_title(s, THEIRS);
      if (o && t) {
        bool clash = false;
        sec_title_[s] = pick(b, *o, *t, clash);
        if (clash)
          conflicts_.push_back("both sides changed the title of the section " + quoted(*b) + ": kept " + quoted(*o) +
                               ", not " + quoted(*t));
        sec_keep_[s] = true;
      } else if (o || t) {
        const std::string_view kept = o ? *o : *t;
        // Deleted on one side: gone unless the other side retitled it or
        // filed URLs under it.
        sec_keep_[s] = !b || *b != kept || referenced_[s];
        sec_title_[s] = kept;
      }
    }
  }

  // The side whose order a list follows: the one that changed it, OURS
  // when both did, with a line when the records both sides hold stand in
  // a different order on each (`same` tells; `what` names the list).
  template <class Same, class What>
  Side leader(bool ours_moved, bool theirs_moved, Same same, What what) {
    if (ours_moved && theirs_moved && !same())
      conflicts_.push_back("both sides changed the order of " + what() + ": kept ours");
    return theirs_moved && !ours_moved ? THEIRS : OURS;
  }

  // Whether `seq`, records in a side's order, holds some of the base out
  // of the base's order; `base_at` gives a record's place in the base, or
  // kNone where it has none.
  template <class BaseAt>
  static bool reordered(const Table<Idx>& seq, BaseAt base_at) {
    Idx last = 0;
    for (const Idx r : seq) {
      const Idx b = base_at(r);
      if (b == kNone) continue;
      if (b < last) return true;
      last = b;
    }
    return false;
  }

  // Whether the records of `a` that `in_b` picks stand in `b` in the same order.
  template <class InB>
  static bool same_order(const Table<Idx>& a, const Table<Idx>& b, InB in_b) {
    size_t j = 0;
    for (const Idx r : a) {
      if (!in_b(r)) continue;
      while (j < b.size() && b[j] != r) ++j;
      if (j == b.size()) return false;
    }
    return true;
  }

  Table<Idx> section_order() {
    const Table<Idx>& in_ours = secs_.id[OURS];
    const Table<Idx>& in_theirs = secs_.id[THEIRS];
    auto base_at = [&](Idx s) { return secs_.at[s][BASE]; };
    auto in_both = [&](Idx s) { return secs_.at[s][OURS] != kNone && secs_.at[s][THEIRS] != kNone; };
    const Side lead = leader(reordered(in_ours, base_at), reordered(in_theirs, base_at),
                             [&] { return same_order(in_ours, in_theirs, in_both); },
                             [] { return std::string("the sections"); });
    const Side other = lead == OURS ? THEIRS : OURS;
    Table<Idx> list;
    for (const Idx s : secs_.id[lead])
      if (sec_keep_[s]) list.push_back(s);
    auto in_lead = [&](Idx s) { return sec_keep_[s] && secs_.at[s][lead] != kNone; };
    auto wanted = [&](Idx s) { return sec_keep_[s] && secs_.at[s][lead] == kNone; };
    return place(list, secs_.id[other], in_lead, wanted);
  }

  // Per section record, the URL records a side files under it, in order.
  std::vector<Table<Idx>> filed_on(Side side) const {
    std::vector<Table<Idx>> filed(secs_.at.size());
    const Flat& f = *flat_[side];
    for (Idx i = 0; i < f.urls(); ++i) filed[secs_.id[side][f.section[i]]].push_back(urls_.id[side][i]);
    return filed;
  }

  // Per section record, its URLs in order: those the leading side files
  // there, where it has them, then those only the other side places.
  std::vector<Table<Idx>> urls_by_section() {
    const Idx n = static_cast<Idx>(secs_.at.size());
    const std::array<std::vector<Table<Idx>>, 3> on{filed_on(BASE), filed_on(OURS), filed_on(THEIRS)};
    // Per URL record, the section the base files it under and its place there.
    Table<Idx> base_sec(urls_.at.size(), kNone), base_at(urls_.at.size(), kNone);
    for (Idx s = 0; s < n; ++s)
      for (Idx k = 0; k < on[BASE][s].size(); ++k) {
        base_sec[on[BASE][s][k]] = s;
        base_at[on[BASE][s][k]] = k;
      }
    auto filed_under = [&](Idx u, Side side, Idx s) {
      const Idx i = urls_.at[u][side];
      return i != kNone && secs_.id[side][flat_[side]->section[i]] == s;
    };
    std::vector<Table<Idx>> filed(n);
    for (Idx s = 0; s < n; ++s) {
      auto at_base = [&](Idx u) { return base_sec[u] == s ? base_at[u] : kNone; };
      const Side lead = leader(
          reordered(on[OURS][s], at_base), reordered(on[THEIRS][s], at_base),
          [&] { return same_order(on[OURS][s], on[THEIRS][s], [&](Idx u) { return filed_under(u, THEIRS, s); }); },
          [&] { return "the URLs in " + quoted(sec_title_[s]); });
      for (const Idx u : on[lead][s])
        if (url_keep_[u] && url_sec_[u] == s) filed[s].push_back(u);
      auto held = [&](Idx u) { return url_keep_[u] && url_sec_[u] == s && filed_under(u, lead, s); };
      auto wanted = [&](Idx u) { return url_keep_[u] && url_sec_[u] == s && !filed_under(u, lead, s); };
      filed[s] = place(filed[s], on[lead == OURS ? THEIRS : OURS][s], held, wanted);
    }
    return filed;
  }

  std::array<const Flat*, 3> flat_;
  Records secs_, urls_;
  std::vector<std::string> conflicts_;
  std::vector<bool> url_keep_, referenced_, sec_keep_;
  Table<Side> url_title_;  // the side whose title a URL keeps
  std::vector<std::string_view> sec_title_;
  Table<Idx> url_sec_;
};

// Which of THEIRS's URLs the result may need the texts of: those it added
// or changed. Where THEIRS left a URL as the base has it, OURS has it too
// or the merge drops it.
std::vector<bool> changed_on(const Flat& base, const Flat& side, const SideMatch& m) {
  std::vector<bool> changed(side.urls(), true);
  for (Idx j = 0; j < side.urls(); ++j) {
    const Idx b = m.urls.b_to_a[j];
    changed[j] =
        b == kNone || base.url_title[b] != side.url_title[j] || m.secs.b_to_a[side.section[j]] != base.section[b];
  }
  return changed;
}
}  // namespace

struct StoreMerge::Files {
  Flat base;
  std::optional<Flat> theirs;
  std::optional<SideMatch> theirs_match;
  BmStore theirs_texts;  // what THEIRS changed, which the result may need
};

StoreMerge::StoreMerge(const BmStore& base) : files_(new Files{Flat(base, false), {}, {}, {}}) {}
StoreMerge::~StoreMerge() = default;

void StoreMerge::take_theirs(const BmStore& theirs) {
  Files& f = *files_;
  f.theirs.emplace(theirs, true);
  f.theirs_match.emplace(match_side(f.base, *f.theirs));
  const std::vector<bool> changed = changed_on(f.base, *f.theirs, *f.theirs_match);
  Table<const BmUrl*>& text = f.theirs->text;
  for (Idx j = 0; j < text.size(); ++j)
    if (changed[j]) f.theirs_texts.url_add(0, text[j]->url(), text[j]->title());
  Table<const BmUrl*> copies;
  f.theirs_texts.for_each_url([&](const BmUrl& u) { copies.push_back(&u); });
  for (Idx j = 0, k = 0; j < text.size(); ++j) text[j] = changed[j] ? copies[k++] : nullptr;
}

BmStore StoreMerge::merge_with(const BmStore& ours, std::vector<std::string>& conflicts) {
  Files& f = *files_;
  Plan plan;
  {
    const Flat ours_flat(ours, true);
    const SideMatch ours_match = match_side(f.base, ours_flat);
    plan = Merge(f.base, ours_flat, *f.theirs, ours_match, *f.theirs_match).run();
  }
  // The texts the plan names are in OURS and in these; the rest goes.
  const BmStore theirs_texts = std::move(f.theirs_texts);
  files_.reset();
  BmStore merged;
  merged.reserve_urls(plan.urls.size());
  for (Idx s = 0; s < plan.titles.size(); ++s) {
    merged.section_add(plan.titles[s]);
    for (Idx u = plan.first[s]; u < plan.first[s + 1]; ++u)
      merged.url_add(static_cast<int>(s), plan.urls[u].address->url(), plan.urls[u].title->title());
  }
  conflicts = std::move(plan.conflicts);
  return merged;
}

MergeOutcome merge_bookmarks(const Bookmarks& base, const Bookmarks& ours, const Bookmarks& theirs) {
  StoreMerge merge(store_of(base));
  merge.take_theirs(store_of(theirs));
  MergeOutcome out;
  out.merged = bookmarks_of(merge.merge_with(store_of(ours), out.conflicts));
  return out;
}
