#include "commands/run_operation.h"

#include "edit/operations.h"
#include "protocol/send.h"
#include "store/bm_file.h"
#include "store/generation.h"

namespace {

constexpr std::string_view modify_url = "vyr:/bm/modify";

// The keys on that page may name other records by now: a save renumbered
// the sections, or a load gave new keys.
bool from_another_state(const EditRequest& request, const BmStore& store) {
  return request.generation && *request.generation != store_generation(store);
}

// What the browser hears after an operation that ran.
TagResult answer(Session& s, const WriterLock& lock, Connection& conn, const EditResult& result) {
  switch (result.kind) {
    case EditResult::MISSING_FIELD:
      send_status_msg(conn, "Sorry, the form is missing a field!");
      return TAG_CLOSE;
    case EditResult::REFUSED:
      send_status_msg(conn, result.refusal);
      return TAG_CLOSE;
    case EditResult::CHANGED:
      // The change stays in memory; the next save that succeeds writes it.
      if (bm_save(s.store, lock, s.fs) != SAVE_OK) {
        send_status_msg(conn, "Could not save bookmarks!");
        return TAG_CLOSE;
      }
      break;
    case EditResult::UNCHANGED:
      break;
  }
  // A browser that went away before the reload costs only its connection.
  send_reload_request(conn, modify_url);
  return TAG_CLOSE;
}

}  // namespace

int check_operation(Connection& conn, const EditRequest& request) {
  const std::string_view refusal = edit_refusal(request);
  if (refusal.empty()) return 0;
  send_status_msg(conn, refusal);
  return TAG_CLOSE;
}

TagResult run_operation(Session& s, const WriterLock& lock, Connection& conn, std::string_view url) {
  const EditRequest request = parse_edit_request(url);
  if (from_another_state(request, s.store)) {
    send_status_msg(conn, "Sorry, the bookmarks have changed; reload the page!");
    return TAG_CLOSE;
  }
  if (check_operation(conn, request) != 0) return TAG_CLOSE;
  EditState& edit = s.edit;
  EditResult result{EditResult::UNCHANGED};
  switch (request.operation) {
    case EditOperation::DELETE:
      result = op_delete(s.store, request);
      break;
    case EditOperation::MOVE:
      result = op_move(s.store, request);
      break;
    case EditOperation::MODIFY:
      remember_update_query(edit, url, request);
      edit.pending_page = PENDING_UPDATE;
      break;
    case EditOperation::MODIFY2:
      result = op_update(s.store, request);
      break;
    case EditOperation::ADD_SEC:
      edit.pending_page = PENDING_ADD_SECTION;
      break;
    case EditOperation::ADD_SECTION:
      result = op_add_section(s.store, request);
      break;
    case EditOperation::ADD_URL:
      edit.pending_page = PENDING_ADD_URL;
      edit.add_url_target = add_url_target_of(request, edit.add_url_target);
      break;
    case EditOperation::ADD_URL2:
      result = op_add_url(s.store, request, edit.add_url_target);
      // Whether or not it added anything, the second phase is done with
      // the target.
      if (result.kind != EditResult::MISSING_FIELD) edit.add_url_target = 0;
      break;
    case EditOperation::NONE:
    case EditOperation::UNKNOWN:
      return TAG_CLOSE;
  }
  return answer(s, lock, conn, result);
}
