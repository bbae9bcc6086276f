#pragma once
// The store tests' private directory and file helpers, a connection that
// keeps every send as one record, and a small store with its file.
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "edit/edit_state.h"
#include "store/bm_store.h"
#include "tests/support/recording_connection.h"
#include "tests/support/store_fixture.h"

using Conn = RecordingPeer;

inline std::string status_tag(const std::string& msg) {
  return "<vyr cmd='send_status_message' msg='" + msg + "'>";
}
inline const std::string reload_tag = "<vyr cmd='reload_request' url='vyr:/bm/modify'>";

// Sections 0 Unclassified, 1 News, 2 Tech; URLs 1..5 filed 0, 1, 2, 1, 0.
inline void fill_store(BmStore& s) {
  s.section_add("Unclassified");
  s.section_add("News");
  s.section_add("Tech");
  s.url_add(0, "http://a/", "A");
  s.url_add(1, "http://b/", "B");
  s.url_add(2, "http://c/", "C");
  s.url_add(1, "http://d/", "D");
  s.url_add(0, "http://e/", "E");
}

inline constexpr const char* kFilled =
    ":s0: Unclassified\n:s1: News\n:s2: Tech\n"
    "s0 http://a/ A\ns0 http://e/ E\n"
    "s1 http://b/ B\ns1 http://d/ D\n"
    "s2 http://c/ C\n";
