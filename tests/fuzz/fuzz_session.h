#pragma once
// A fresh server state for every input: a store whose file, in the fuzzing
// process's private directory, is reset to the same small set of bookmarks,
// the editing state at its start, and a drained connection.
#include <string>

#include "fuzz_support.h"
#include "edit/edit_state.h"
#include "pages/page_buffers.h"
#include "platform/file_ops.h"
#include "commands/session.h"
#include "store/bm_store.h"

namespace fuzz {

inline constexpr const char* kBookmarks =
    ":s0: Unclassified\n:s1: News and views\n:s2: Tech\n"
    "s0 http://a.example/ A\ns0 http://e.example/ E e\n"
    "s1 http://b.example/?q=1&r=2 B <b>\ns1 http://d.example/ D\n"
    "s2 http://c.example/ 'C' \"c\"\n";

struct FreshSession {
  BmStore store;
  EditState edit;
  PageBuffers pages;
  Session session{store, edit, pages, posix_file_ops()};

  FreshSession() {
    store.bm_path = private_dir() + "/.morvu/bm.txt";
    static const bool made = [] {
      const std::string dir = private_dir() + "/.morvu";
      return mkdir(dir.c_str(), 0700) == 0;
    }();
    (void)made;
    write_file(store.bm_path, kBookmarks);
  }
};

// Store invariants every operation keeps: keys strictly increase along both
// lists, URL keys from 1, section keys from 0.
inline bool keys_in_order(const BmStore& store) {
  bool ok = true;
  int last = 0;
  store.for_each_url([&](const BmUrl& u) {
    ok = ok && u.key > last;
    last = u.key;
  });
  int prev = -1;
  for (const BmSection& s : store.sections()) {
    ok = ok && s.key > prev;
    prev = s.key;
  }
  return ok;
}

}  // namespace fuzz
