#pragma once
// Adding one bookmark as the browser's add command does: filed last under
// section 0 and saved at once.
#include <string_view>

#include "platform/file_ops.h"
#include "store/bm_file.h"
#include "store/bm_store.h"

// SAVE_FAILED when the bookmark could not be added or saved; one that was
// added stays in memory and goes out with the next save that works. The
// save is made under `lock`.
SaveResult bm_add_bookmark(BmStore& store, const WriterLock& lock, FileOps& fs, std::string_view url,
                           std::string_view title);
