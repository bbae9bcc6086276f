#pragma once
// Everything a request may touch, owned by main and handed down.
#include "edit/edit_state.h"
#include "pages/page_buffers.h"
#include "platform/file_ops.h"
#include "store/bm_store.h"

struct Session {
  BmStore& store;
  EditState& edit;
  PageBuffers& pages;
  FileOps& fs;
};
