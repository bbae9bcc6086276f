#pragma once
// A "vyr:/bm/modify?" request carried out on a store refreshed for it: a
// request from a page that showed another state of the store is refused; the
// rest is checked by its marks, refused, or carried out on the store, or its
// follow-up form made the page that "vyr:/bm/modify" serves next. Nothing is
// saved or sent here; the outcome says what is to be.
#include <optional>
#include <string_view>

#include "edit/edit_state.h"
#include "store/bm_store.h"

struct EditOutcome {
  // The status-line message that answers the request; none: the browser is
  // asked to reload "vyr:/bm/modify".
  std::optional<std::string_view> message;
  // The store changed: it is saved before that reload.
  bool save = false;
};

// `url` begins with "vyr:/bm/modify?".
EditOutcome carry_out_edit(BmStore& store, EditState& edit, std::string_view url);
