/*
 * Turns an edit URL into an outcome that run_operation acts on: it commits if save is set, then
 * sends the message or, without one, a reload of the modify page. A request has to pass the
 * generation and operation checks before perform touches the store or the edit state. MODIFY,
 * ADD_SEC and ADD_URL set pending_page instead of changing the store, so the reload fetches their
 * form.
 */
#include "edit/carry_out_edit.h"

#include "edit/edit_request.h"
#include "edit/operations.h"
#include "store/generation.h"

namespace {

// The keys on that page may name other records by now: a save renumbered
// the sections, or a load gave new keys.
bool from_another_state(const EditRequest& request, const BmStore& store) {
  // A request that carries no generation passes; one made at generation 4 is turned away once the
  // store is at 5.
  return request.generation && *request.generation != store_generation(store);
}

EditResult perform(BmStore& store, EditState& edit, std::string_view url, const EditRequest& request) {
  switch (request.operation) {
    case EditOperation::DELETE:
      return op_delete(store, request);
    case EditOperation::MOVE:
      return op_move(store, request);
    case EditOperation::MODIFY:
      remember_update_query(edit, url, request);
      edit.pending_page = PENDING_UPDATE;
      break;
    case EditOperation::MODIFY2:
      return op_update(store, request);
    case EditOperation::ADD_SEC:
      edit.pending_page = PENDING_ADD_SECTION;
      break;
    case EditOperation::ADD_SECTION:
      return op_add_section(store, request);
    case EditOperation::ADD_URL:
      edit.pending_page = PENDING_ADD_URL;
      // Kept in edit because ADD_URL2 arrives as a separate request and reads the target from
      // there.
      edit.add_url_target = add_url_target_of(request, edit.add_url_target);
      break;
    case EditOperation::ADD_URL2: {
      // With a target of 3, a missing field leaves 3 for another try; any other result resets it
      // to 0.
      const EditResult result = op_add_url(store, request, edit.add_url_target);
      // Whether or not it added anything, the second phase is done with
      // the target.
      if (result.kind != EditResult::MISSING_FIELD) edit.add_url_target = 0;
      return result;
    }
    case EditOperation::NONE:
    case EditOperation::UNKNOWN:
      break;  // refused by check_operation
  }
  return {EditResult::UNCHANGED};
}

}  // namespace

EditOutcome carry_out_edit(BmStore& store, EditState& edit, std::string_view url) {
  const EditRequest request = parse_edit_request(url);
  if (from_another_state(request, store)) return {"Sorry, the bookmarks have changed; reload the page!"};
  if (const auto refusal = check_operation(request)) return {refusal};
  const EditResult result = perform(store, edit, url, request);
  switch (result.kind) {
    case EditResult::MISSING_FIELD:
      return {"Sorry, the form is missing a field!"};
    case EditResult::REFUSED:
      return {result.refusal};
    case EditResult::CHANGED:
      return {std::nullopt, true};
    case EditResult::UNCHANGED:
      break;
  }
  return {};
}
