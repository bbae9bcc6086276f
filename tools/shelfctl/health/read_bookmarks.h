#pragma once
// The bookmarks file as the health commands read it before they change it
// (tools/shelfctl/edit_session.h), every step through `fs`.
#include <string>

#include "platform/file_ops.h"
#include "platform/step_status.h"
#include "store/bm_store.h"

// `store` as the file holds it now; a file not there yet holds none. The
// load reports its own failure on stderr.
StepStatus read_bookmarks(FileOps& fs, const std::string& bm_path, BmStore& store);
