#include "commands/run_operation.h"

#include <string>

#include "edit/query_scan.h"
#include "pages/modify_pages.h"
#include "protocol/send.h"

namespace {

constexpr std::string_view modify_url = "vyr:/bm/modify";

// A request's operation is told by its operation prefix, "operation=", the
// name and "&". The "&" belongs to each prefix, so "operation=modify&" is not
// found in a modify2 request, nor "add_sec&" in add_section, nor "add_url&"
// in add_url2.
enum Operation { DELETE, MOVE, MODIFY, MODIFY2, ADD_SEC, ADD_SECTION, ADD_URL, ADD_URL2, NONE, UNKNOWN };

constexpr std::string_view operation_prefix[] = {
    "operation=delete&",  "operation=move&",        "operation=modify&",
    "operation=modify2&", "operation=add_sec&",     "operation=add_section&",
    "operation=add_url&", "operation=add_url2&",    "operation=none&",
};

// The first operation prefix in table order that the URL holds; the delete
// prefix is looked for from the "?" on, the others anywhere.
Operation find_operation(std::string_view url) {
  const size_t q = url.find('?');
  if (q != std::string_view::npos && url.find(operation_prefix[DELETE], q) != std::string_view::npos)
    return DELETE;
  for (int m = MOVE; m <= NONE; ++m)
    if (url.find(operation_prefix[m]) != std::string_view::npos) return static_cast<Operation>(m);
  return UNKNOWN;
}

// The refusal for a request with these marks, or none when it may go ahead.
std::string_view refusal_for(Operation op, int s, int u) {
  switch (op) {
    case DELETE:
      return (u > 0 || s > 0) ? "" : "Delete: you must mark what to delete!";
    case MOVE:
      if (u > 0 && s > 0) return "";
      if (u > 0) return "Move: you must mark a target section!";
      if (s > 0) return "Move: can not move a section (yet).";
      return "Move: you must mark some urls, and a target section!";
    case MODIFY:
      return (u > 0 || s > 0) ? "" : "Modify: you must mark what to update!";
    case ADD_URL:
      return s <= 1 ? "" : "Add url: only one target section is allowed!";
    case MODIFY2:
    case ADD_SEC:
    case ADD_SECTION:
    case ADD_URL2:
      return "";
    case NONE:
      return "No operation, just do nothing!";
    case UNKNOWN:
      break;
  }
  return "Sorry, not implemented yet.";
}

// What the browser hears after an operation that ran.
TagResult finish(EditContext& cx, int conn, int result) {
  // A form that lost a field (a hand-made URL, a page from an older server)
  // changed nothing; the browser is told so, like any other refusal.
  if (result == 1) {
    send_status_msg(conn, "Sorry, the form is missing a field!");
    return TAG_CLOSE;
  }
  if (!cx.refusal.empty()) {
    send_status_msg(conn, cx.refusal);
    return TAG_CLOSE;
  }
  // The change stays in memory; the next save that succeeds writes it.
  if (cx.save_failed) {
    send_status_msg(conn, "Could not save bookmarks!");
    return TAG_CLOSE;
  }
  // A browser that went away before the reload costs only its connection.
  send_reload_request(conn, modify_url);
  return TAG_CLOSE;
}

}  // namespace

int check_operation(int conn, std::string_view url) {
  int s = 0;
  int u = 0;
  count_marks(url, s, u);
  const std::string_view refusal = refusal_for(find_operation(url), s, u);
  if (refusal.empty()) return 0;
  send_status_msg(conn, refusal);
  return TAG_CLOSE;
}

TagResult run_operation(EditContext& cx, int conn, std::string_view url) {
  if (check_operation(conn, url) != 0) return TAG_CLOSE;
  switch (find_operation(url)) {
    case DELETE:
      return finish(cx, conn, op_delete(cx, conn, url));
    case MOVE:
      return finish(cx, conn, op_move(cx, conn, url));
    case MODIFY:
      remember_update_query(cx.edit, url);
      cx.edit.pending_page = PENDING_UPDATE;
      return finish(cx, conn, 0);
    case MODIFY2:
      return finish(cx, conn, op_update(cx, conn, url));
    case ADD_SEC:
      cx.edit.pending_page = PENDING_ADD_SECTION;
      return finish(cx, conn, 0);
    case ADD_SECTION:
      return finish(cx, conn, op_add_section(cx, conn, url));
    case ADD_URL:
      cx.edit.pending_page = PENDING_ADD_URL;
      op_add_url(cx, -1, url);
      return finish(cx, conn, 0);
    case ADD_URL2:
      return finish(cx, conn, op_add_url(cx, conn, url));
    case NONE:
    case UNKNOWN:
      break;
  }
  return TAG_CLOSE;
}
