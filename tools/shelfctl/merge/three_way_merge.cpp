#include "tools/shelfctl/merge/three_way_merge.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace {
constexpr size_t kNone = SIZE_MAX;
enum Side { BASE = 0, OURS = 1, THEIRS = 2 };

struct FlatUrl {
  std::string_view url;
  std::string_view title;
  size_t section;
};

// One file's URLs in file order; a section's URLs are a run of them.
struct Flat {
  const Bookmarks& sections;
  std::vector<FlatUrl> urls;
  std::vector<size_t> first;  // per section, and one past the last

  explicit Flat(const Bookmarks& b) : sections(b) {
    for (size_t s = 0; s < b.size(); ++s) {
      first.push_back(urls.size());
      for (const Bookmark& u : b[s].urls) urls.push_back({u.url, u.title, s});
    }
    first.push_back(urls.size());
  }
  std::string_view section_title(size_t url) const { return sections[urls[url].section].title; }
};

struct Pairing {
  std::vector<size_t> a_to_b;
  std::vector<size_t> b_to_a;
  Pairing(size_t a, size_t b) : a_to_b(a, kNone), b_to_a(b, kNone) {}
  void pair(size_t a, size_t b) {
    a_to_b[a] = b;
    b_to_a[b] = a;
  }
};

std::vector<size_t> all_of(size_t n) {
  std::vector<size_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = i;
  return v;
}

// Pairs the n-th unpaired item of `a` under a key with the n-th of `b`
// under the same key, among the items the index lists name.
struct KeyHash {
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
  size_t operator()(const std::pair<std::string_view, std::string_view>& p) const {
    return (*this)(p.first) * 31 + (*this)(p.second);
  }
};

template <class KeyA, class KeyB>
void pair_by(const std::vector<size_t>& a, const std::vector<size_t>& b, Pairing& p, KeyA key_a, KeyB key_b) {
  // Per key, the first and last waiting item of `b`; each links to the next.
  std::unordered_map<decltype(key_b(size_t{})), std::pair<size_t, size_t>, KeyHash> waiting;
  waiting.reserve(b.size());
  std::vector<size_t> next(p.b_to_a.size(), kNone);
  for (const size_t j : b) {
    if (p.b_to_a[j] != kNone) continue;
    const auto [it, fresh] = waiting.try_emplace(key_b(j), j, j);
    if (!fresh) it->second.second = next[it->second.second] = j;
  }
  for (const size_t i : a) {
    if (p.a_to_b[i] != kNone) continue;
    const auto it = waiting.find(key_a(i));
    if (it == waiting.end() || it->second.first == kNone) continue;
    p.pair(i, it->second.first);
    it->second.first = next[it->second.first];
  }
}

// A URL by its address, first within sections of the same title, so that a
// copy of an address added to another section leaves the old one matched.
void pair_urls(const Flat& a, const std::vector<size_t>& ai, const Flat& b, const std::vector<size_t>& bi,
               Pairing& p) {
  using Both = std::pair<std::string_view, std::string_view>;
  pair_by(ai, bi, p, [&](size_t i) { return Both{a.urls[i].url, a.section_title(i)}; },
          [&](size_t j) { return Both{b.urls[j].url, b.section_title(j)}; });
  pair_by(ai, bi, p, [&](size_t i) { return a.urls[i].url; }, [&](size_t j) { return b.urls[j].url; });
}

void pair_sections(const Flat& a, const std::vector<size_t>& ai, const Flat& b, const std::vector<size_t>& bi,
                   Pairing& p) {
  pair_by(ai, bi, p, [&](size_t i) { return std::string_view(a.sections[i].title); },
          [&](size_t j) { return std::string_view(b.sections[j].title); });
}

// For each section, the nearest one before it that is paired (kNone:
// none), which names the gap an unpaired section stands in.
std::vector<size_t> gaps(const std::vector<size_t>& partner) {
  std::vector<size_t> gap(partner.size(), kNone);
  size_t last = kNone;
  for (size_t s = 0; s < partner.size(); ++s) {
    gap[s] = last;
    if (partner[s] != kNone) last = s;
  }
  return gap;
}

// Pairs the sections of `a` with those of `b`, in order and never
// crossing, so that the pairs' weights add up to the most; a weight of 0
// never pairs.
template <class Weight>
void pair_in_order(const std::vector<size_t>& a, const std::vector<size_t>& b, Weight weight, Pairing& p) {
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
  const std::vector<size_t> base_gap = gaps(secs.a_to_b);
  std::vector<size_t> side_gap = gaps(secs.b_to_a);
  for (size_t& g : side_gap)
    if (g != kNone) g = secs.b_to_a[g];
  std::map<size_t, std::pair<std::vector<size_t>, std::vector<size_t>>> unpaired;  // by gap
  for (size_t b = 0; b < secs.a_to_b.size(); ++b)
    if (secs.a_to_b[b] == kNone) unpaired[base_gap[b]].first.push_back(b);
  for (size_t s = 0; s < secs.b_to_a.size(); ++s)
    if (secs.b_to_a[s] == kNone) unpaired[side_gap[s]].second.push_back(s);
  // How many of b's URLs s holds, each outweighing every pair of empty
  // sections, which weighs 1: what a section holds tells more than where
  // it stands.
  const size_t per_url = secs.a_to_b.size() + 1;
  auto shared = [&](size_t b, size_t s) {
    const bool b_empty = base.first[b] == base.first[b + 1];
    const bool s_empty = side.first[s] == side.first[s + 1];
    if (b_empty || s_empty) return size_t{b_empty && s_empty};
    size_t n = 0;
    for (size_t u = base.first[b]; u < base.first[b + 1]; ++u) {
      const size_t v = urls.a_to_b[u];
      if (v != kNone && side.urls[v].section == s) n += per_url;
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
  SideMatch m{Pairing(base.urls.size(), side.urls.size()), Pairing(base.sections.size(), side.sections.size())};
  pair_urls(base, all_of(base.urls.size()), side, all_of(side.urls.size()), m.urls);
  pair_sections(base, all_of(base.sections.size()), side, all_of(side.sections.size()), m.secs);
  pair_retitled(base, side, m.urls, m.secs);
  return m;
}

// The records of the three files under one numbering: those of the base,
// then those added on a side, one added on both sides counted once.
struct Records {
  std::vector<std::array<size_t, 3>> at;  // per record: its index in each file, or kNone
  std::array<std::vector<size_t>, 3> id;  // per file: the record of each index
};

template <class PairAdded>
Records unify(const Pairing& ours, const Pairing& theirs, PairAdded pair_added) {
  Records r;
  r.id[BASE] = all_of(ours.a_to_b.size());
  r.id[OURS].assign(ours.b_to_a.size(), kNone);
  r.id[THEIRS].assign(theirs.b_to_a.size(), kNone);
  for (size_t b = 0; b < ours.a_to_b.size(); ++b) {
    r.at.push_back({b, ours.a_to_b[b], theirs.a_to_b[b]});
    if (ours.a_to_b[b] != kNone) r.id[OURS][ours.a_to_b[b]] = b;
    if (theirs.a_to_b[b] != kNone) r.id[THEIRS][theirs.a_to_b[b]] = b;
  }
  std::vector<size_t> added_ours, added_theirs;
  for (size_t o = 0; o < ours.b_to_a.size(); ++o)
    if (ours.b_to_a[o] == kNone) added_ours.push_back(o);
  for (size_t t = 0; t < theirs.b_to_a.size(); ++t)
    if (theirs.b_to_a[t] == kNone) added_theirs.push_back(t);
  Pairing both(ours.b_to_a.size(), theirs.b_to_a.size());
  pair_added(added_ours, added_theirs, both);
  for (const size_t o : added_ours) {
    const size_t t = both.a_to_b[o];
    r.id[OURS][o] = r.at.size();
    if (t != kNone) r.id[THEIRS][t] = r.at.size();
    r.at.push_back({kNone, o, t});
  }
  for (const size_t t : added_theirs) {
    if (both.b_to_a[t] != kNone) continue;
    r.id[THEIRS][t] = r.at.size();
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
std::vector<size_t> place(const std::vector<size_t>& list, const std::vector<size_t>& seq, Holds holds,
                          Wanted wanted) {
  std::unordered_map<size_t, std::vector<size_t>> after, before;
  std::vector<size_t> pending;
  size_t anchor = kNone;
  for (const size_t r : seq) {
    if (holds(r)) {
      if (anchor == kNone && !pending.empty()) before[r] = std::exchange(pending, {});
      anchor = r;
    } else if (wanted(r)) {
      (anchor == kNone ? pending : after[anchor]).push_back(r);
    }
  }
  if (after.empty() && before.empty() && pending.empty()) return list;
  std::vector<size_t> out;
  for (const size_t r : list) {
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

class Merge {
 public:
  Merge(const Bookmarks& base, const Bookmarks& ours, const Bookmarks& theirs)
      : flat_{Flat(base), Flat(ours), Flat(theirs)},
        ours_(match_side(flat_[BASE], flat_[OURS])),
        theirs_(match_side(flat_[BASE], flat_[THEIRS])),
        secs_(unify(ours_.secs, theirs_.secs,
                    [&](const auto& o, const auto& t, Pairing& p) { pair_sections(flat_[OURS], o, flat_[THEIRS], t, p); })),
        urls_(unify(ours_.urls, theirs_.urls,
                    [&](const auto& o, const auto& t, Pairing& p) { pair_urls(flat_[OURS], o, flat_[THEIRS], t, p); })) {}

  MergeOutcome run() {
    decide_urls();
    decide_sections();
    const std::vector<size_t> order = section_order();
    std::vector<std::vector<size_t>> filed = urls_by_section();
    MergeOutcome out;
    out.conflicts = std::move(conflicts_);
    for (const size_t s : order) {
      Section& section = out.merged.emplace_back();
      section.title = sec_title_[s];
      for (const size_t u : filed[s]) section.urls.push_back({std::string(url_of(u)), std::string(url_title_[u])});
    }
    return out;
  }

 private:
  struct UrlState {
    std::string_view title;
    size_t section;  // a section record
  };

  std::optional<UrlState> url_state(size_t record, Side side) const {
    const size_t i = urls_.at[record][side];
    if (i == kNone) return std::nullopt;
    const FlatUrl& u = flat_[side].urls[i];
    return UrlState{u.title, secs_.id[side][u.section]};
  }
  std::optional<std::string_view> sec_title(size_t record, Side side) const {
    const size_t i = secs_.at[record][side];
    if (i == kNone) return std::nullopt;
    return flat_[side].sections[i].title;
  }
  std::string_view url_of(size_t record) const {
    for (const Side side : {OURS, THEIRS, BASE})
      if (urls_.at[record][side] != kNone) return flat_[side].urls[urls_.at[record][side]].url;
    return {};
  }
  std::string_view title_of_section(size_t record) const {
    for (const Side side : {OURS, THEIRS, BASE})
      if (const auto t = sec_title(record, side)) return *t;
    return {};
  }

  void decide_urls() {
    const size_t n = urls_.at.size();
    url_keep_.assign(n, false);
    url_title_.assign(n, {});
    url_sec_.assign(n, kNone);
    referenced_.assign(secs_.at.size(), false);
    for (size_t u = 0; u < n; ++u) {
      const auto b = url_state(u, BASE), o = url_state(u, OURS), t = url_state(u, THEIRS);
      if (!o && !t) continue;
      UrlState kept;
      if (o && t) {
        bool title_clash = false, sec_clash = false;
        kept.title = pick(b ? std::optional(b->title) : std::nullopt, o->title, t->title, title_clash);
        kept.section = pick(b ? std::optional(b->section) : std::nullopt, o->section, t->section, sec_clash);
        if (title_clash)
          conflicts_.push_back("both sides changed the title of " + std::string(url_of(u)) + ": kept " +
                               quoted(o->title) + ", not " + quoted(t->title));
        if (sec_clash)
          conflicts_.push_back("both sides changed the section of " + std::string(url_of(u)) + ": kept " +
                               quoted(title_of_section(o->section)) + ", not " + quoted(title_of_section(t->section)));
      } else {
        kept = o ? *o : *t;
        // Deleted on one side: gone unless the other side changed it.
        if (b && b->title == kept.title && b->section == kept.section) continue;
      }
      url_keep_[u] = true;
      url_title_[u] = kept.title;
      url_sec_[u] = kept.section;
      referenced_[kept.section] = true;
    }
  }

  void decide_sections() {
    const size_t n = secs_.at.size();
    sec_keep_.assign(n, false);
    sec_title_.assign(n, {});
    for (size_t s = 0; s < n; ++s) {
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
  static bool reordered(const std::vector<size_t>& seq, BaseAt base_at) {
    size_t last = 0;
    for (const size_t r : seq) {
      const size_t b = base_at(r);
      if (b == kNone) continue;
      if (b < last) return true;
      last = b;
    }
    return false;
  }

  // Whether the records of `a` that `in_b` picks stand in `b` in the same order.
  template <class InB>
  static bool same_order(const std::vector<size_t>& a, const std::vector<size_t>& b, InB in_b) {
    size_t j = 0;
    for (const size_t r : a) {
      if (!in_b(r)) continue;
      while (j < b.size() && b[j] != r) ++j;
      if (j == b.size()) return false;
    }
    return true;
  }

  std::vector<size_t> section_order() {
    const std::vector<size_t>& in_ours = secs_.id[OURS];
    const std::vector<size_t>& in_theirs = secs_.id[THEIRS];
    auto base_at = [&](size_t s) { return secs_.at[s][BASE]; };
    auto in_both = [&](size_t s) { return secs_.at[s][OURS] != kNone && secs_.at[s][THEIRS] != kNone; };
    const Side lead = leader(reordered(in_ours, base_at), reordered(in_theirs, base_at),
                             [&] { return same_order(in_ours, in_theirs, in_both); },
                             [] { return std::string("the sections"); });
    const Side other = lead == OURS ? THEIRS : OURS;
    std::vector<size_t> list;
    for (const size_t s : secs_.id[lead])
      if (sec_keep_[s]) list.push_back(s);
    auto in_lead = [&](size_t s) { return sec_keep_[s] && secs_.at[s][lead] != kNone; };
    auto wanted = [&](size_t s) { return sec_keep_[s] && secs_.at[s][lead] == kNone; };
    return place(list, secs_.id[other], in_lead, wanted);
  }

  // Per section record, the URL records a side files under it, in order.
  std::vector<std::vector<size_t>> filed_on(Side side) const {
    std::vector<std::vector<size_t>> filed(secs_.at.size());
    const Flat& f = flat_[side];
    for (size_t i = 0; i < f.urls.size(); ++i) filed[secs_.id[side][f.urls[i].section]].push_back(urls_.id[side][i]);
    return filed;
  }

  // Per section record, its URLs in order: those the leading side files
  // there, where it has them, then those only the other side places.
  std::vector<std::vector<size_t>> urls_by_section() {
    const size_t n = secs_.at.size();
    const std::array<std::vector<std::vector<size_t>>, 3> on{filed_on(BASE), filed_on(OURS), filed_on(THEIRS)};
    // Per URL record, the section the base files it under and its place there.
    std::vector<size_t> base_sec(urls_.at.size(), kNone), base_at(urls_.at.size(), kNone);
    for (size_t s = 0; s < n; ++s)
      for (size_t k = 0; k < on[BASE][s].size(); ++k) {
        base_sec[on[BASE][s][k]] = s;
        base_at[on[BASE][s][k]] = k;
      }
    auto filed_under = [&](size_t u, Side side, size_t s) {
      const size_t i = urls_.at[u][side];
      return i != kNone && secs_.id[side][flat_[side].urls[i].section] == s;
    };
    std::vector<std::vector<size_t>> filed(n);
    for (size_t s = 0; s < n; ++s) {
      auto at_base = [&](size_t u) { return base_sec[u] == s ? base_at[u] : kNone; };
      const Side lead = leader(
          reordered(on[OURS][s], at_base), reordered(on[THEIRS][s], at_base),
          [&] { return same_order(on[OURS][s], on[THEIRS][s], [&](size_t u) { return filed_under(u, THEIRS, s); }); },
          [&] { return "the URLs in " + quoted(sec_title_[s]); });
      for (const size_t u : on[lead][s])
        if (url_keep_[u] && url_sec_[u] == s) filed[s].push_back(u);
      auto held = [&](size_t u) { return url_keep_[u] && url_sec_[u] == s && filed_under(u, lead, s); };
      auto wanted = [&](size_t u) { return url_keep_[u] && url_sec_[u] == s && !filed_under(u, lead, s); };
      filed[s] = place(filed[s], on[lead == OURS ? THEIRS : OURS][s], held, wanted);
    }
    return filed;
  }

  std::array<Flat, 3> flat_;
  SideMatch ours_, theirs_;
  Records secs_, urls_;
  std::vector<std::string> conflicts_;
  std::vector<bool> url_keep_, referenced_, sec_keep_;
  std::vector<std::string_view> url_title_, sec_title_;
  std::vector<size_t> url_sec_;
};
}  // namespace

MergeOutcome merge_bookmarks(const Bookmarks& base, const Bookmarks& ours, const Bookmarks& theirs) {
  return Merge(base, ours, theirs).run();
}
