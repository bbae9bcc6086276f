#pragma once
// The bookmarks file as the health commands read and change it, every step
// through `fs`. A change is one write transaction (store/write_transaction.h):
// no other writer saves between its load and its save. A hand edit takes no
// lock, so the save goes only over the file that was loaded, and a change
// that finds it replaced starts again from the new file, a few times at most.
#include <functional>
#include <string>

#include "platform/file_ops.h"
#include "platform/step_status.h"
#include "store/bm_store.h"

// `store` as the file holds it now; a file not there yet holds none. The
// load reports its own failure on stderr.
StepStatus read_bookmarks(FileOps& fs, const std::string& bm_path, BmStore& store);

// `change` edits the store just loaded and tells whether there is anything
// to save; `saved` tells whether it was saved. A file not there yet is left
// alone. The load and the save report their own failures on stderr.
StepStatus change_bookmarks(FileOps& fs, const std::string& bm_path, const std::function<bool(BmStore&)>& change,
                            bool& saved);
