#pragma once
// A store written as the bookmarks file holds it, to any path: section lines
// then URL lines grouped by section, as bm_save writes them. write_store_file
// replaces `path` as every file is replaced (store/replace_durably.h): only
// a regular file, or the one a link ends at; it makes no backup and takes
// no lock.
#include <string>

#include "platform/file_ops.h"
#include "platform/step_status.h"
#include "store/bm_store.h"
#include "store/file_writer.h"

// The lines of `store` as they stand; keys are written as they are.
void write_store(const BmStore& store, FileWriter& out);
// Renumbers the store as a save does and writes it to `path`. On failure
// `path` is as it was and the temporary file is gone.
StepStatus write_store_file(BmStore& store, const std::string& path, FileOps& fs);
