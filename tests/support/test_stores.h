#pragma once
// Small stores whose pages the tests spell out.
#include "store/bm_store.h"

// Sections 0 "Zeta news", 1 "Alpha", 2 "Empty one" (no URLs). URLs: 1 and 4
// under section 1, 2 under section 0 (its title has two spaces in a row),
// 3 under section 7, which does not exist.
inline BmStore small_store() {
  BmStore s;
  s.section_add("Zeta news");
  s.section_add("Alpha");
  s.section_add("Empty one");
  s.url_add(1, "http://a1.example/", "A one");
  s.url_add(0, "http://z.example/", "Z  two");
  s.url_add(7, "http://orphan.example/", "Orphan");
  s.url_add(1, "http://a2.example/", "A two");
  return s;
}
