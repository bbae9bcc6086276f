#pragma once
// The editing interface's state between requests, owned by main.
#include <optional>
#include <string>

// Which page the next request for "vyr:/bm/modify" gets.
enum PendingPage : int {
  PENDING_MODIFY = 1,
  PENDING_ADD_SECTION = 2,
  PENDING_UPDATE = 3,
  PENDING_ADD_URL = 4,
};

struct EditState {
  int pending_page = PENDING_MODIFY;
  // The last accepted "operation=modify&" request URL; the update page lists its marks.
  std::optional<std::string> update_query;
  // The section the add-URL form files its URL under.
  int add_url_target = 0;
};
