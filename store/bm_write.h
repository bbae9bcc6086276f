#pragma once
// A store written as the bookmarks file holds it, to any path: section lines
// then URL lines grouped by section, as bm_save writes them. write_store_file
// replaces `path` atomically (a new file beside it, synced, renamed over it,
// the directory synced); it makes no backup and takes no lock.
#include <string>

#include "platform/file_ops.h"
#include "platform/step_status.h"
#include "store/bm_store.h"
#include "store/file_writer.h"

// The lines of `store` as they stand; keys are written as they are.
void write_store(const BmStore& store, FileWriter& out);
// Renumbers the store as a save does and writes it to `path`. On failure
// `path` is as it was and the temporary file is gone.
StepStatus write_store_file(BmStore& store, const std::string& path, FileOps& fs = posix_file_ops());
