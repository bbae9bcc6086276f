#pragma once
// The bookmarks file as the health commands read and change it, every step
// through `fs`. A change runs from its load to its save under the writers'
// lock, so that no other writer saves in between; a hand edit takes no lock,
// so the save goes only over the file that was loaded, and a change that
// finds it replaced starts again from the new file, a few times at most.
#include <functional>
#include <string>

#include "platform/file_ops.h"
#include "platform/step_status.h"
#include "store/bm_store.h"

// `store` as the file holds it now; a file not there yet holds none. The
// load reports its own failure on stderr.
StepStatus read_bookmarks(FileOps& fs, const std::string& bm_path, BmStore& store);

// `change` edits the store just loaded and tells whether there is anything
// to save; `saved` tells whether it was saved. The save reports its own
// failure on stderr.
StepStatus change_bookmarks(FileOps& fs, const std::string& bm_path, const std::function<bool(BmStore&)>& change,
                            bool& saved);
