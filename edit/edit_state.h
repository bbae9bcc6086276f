#pragma once
// The editing interface's state between requests, owned by main.
#include <optional>
#include <string>
#include <string_view>

#include "edit/edit_request.h"

// Which page the next request for "vyr:/bm/modify" gets.
enum PendingPage : int {
  PENDING_MODIFY = 1,
  PENDING_ADD_SECTION = 2,
  PENDING_UPDATE = 3,
  PENDING_ADD_URL = 4,
};

struct EditState {
  int pending_page = PENDING_MODIFY;
  // The last accepted "operation=modify&" request URL, and its marks, which
  // the update page lists.
  std::optional<std::string> update_query;
  MarkedKeys update_marks;
  // The section the add-URL form files its URL under.
  int add_url_target = 0;
};

// Keeps the modify request `url`, read as `request`, for the next update page.
void remember_update_query(EditState& edit, std::string_view url, const EditRequest& request);
