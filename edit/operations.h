#pragma once
// The five edits, carried out on the store from a validated request URL.
// Each returns 0 when it ran and 1 when a field it needs is missing (nothing
// changed then). A failed save, or an edit that the store no longer allows,
// is recorded in the context for the caller to report.
#include <string_view>

#include "edit/edit_state.h"
#include "platform/file_ops.h"
#include "store/bm_store.h"
#include "store/writer_lock.h"

struct EditContext {
  BmStore& store;
  EditState& edit;
  FileOps& fs;
  // The writers' lock taken before the refresh; null: the save takes it.
  const WriterLock* lock = nullptr;
  int save_failed = 0;  // set to 1 when a save made by the operation failed
  // Set when the operation left the store alone because the request names a
  // section that is gone; the status line gets this instead of a reload.
  std::string_view refusal = {};
};

int op_delete(EditContext& cx, int conn, std::string_view url);
// Refuses (cx.refusal) a target section that no longer exists.
int op_move(EditContext& cx, int conn, std::string_view url);
int op_update(EditContext& cx, int conn, std::string_view url);
int op_add_section(EditContext& cx, int conn, std::string_view url);
// conn == -1: first phase (chooses add_url_target); otherwise the second,
// which files the URL under the first section when the target is gone.
int op_add_url(EditContext& cx, int conn, std::string_view url);
