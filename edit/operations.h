#pragma once
// The five edits, carried out on the store from a validated request URL.
// Each returns 0 when it ran and 1 when a field it needs is missing (nothing
// changed then). A save that fails is recorded in the context.
#include <string_view>

#include "pages/edit_state.h"
#include "platform/file_ops.h"
#include "store/bm_store.h"

struct EditContext {
  BmStore& store;
  EditState& edit;
  FileOps& fs;
  int save_failed = 0;  // set to 1 when a save made by the operation failed
};

int op_delete(EditContext& cx, int conn, std::string_view url);
int op_move(EditContext& cx, int conn, std::string_view url);
int op_update(EditContext& cx, int conn, std::string_view url);
int op_add_section(EditContext& cx, int conn, std::string_view url);
// conn == -1: first phase (chooses add_url_target); otherwise the second.
int op_add_url(EditContext& cx, int conn, std::string_view url);
