#pragma once
// The edits, carried out on the store from a validated request. Each says
// what happened; none saves, sends or keeps anything beyond the store.
#include <string_view>

#include "edit/edit_request.h"
#include "store/bm_store.h"

struct EditResult {
  enum Kind {
    // The request named records to change: the store is to be saved, even
    // when those records were gone or already as asked.
    CHANGED,
    // The request named nothing to change; the store is as it was.
    UNCHANGED,
    // A field the operation needs is missing (a hand-made URL, a page from
    // an older server); nothing changed.
    MISSING_FIELD,
    // The store no longer allows the edit; nothing changed, and `refusal`
    // tells the browser why.
    REFUSED,
  };
  Kind kind;
  std::string_view refusal = {};
};

EditResult op_delete(BmStore& store, const EditRequest& request);
// Refuses a target section that no longer exists.
EditResult op_move(BmStore& store, const EditRequest& request);
EditResult op_update(BmStore& store, const EditRequest& request);
EditResult op_add_section(BmStore& store, const EditRequest& request);
// The first phase of add-URL: the section the add-URL form will file under,
// the last section mark's key, or `current` without a mark.
int add_url_target_of(const EditRequest& request, int current);
// The second phase: files the URL under `target`, or under the first section
// when that is gone.
EditResult op_add_url(BmStore& store, const EditRequest& request, int target);
