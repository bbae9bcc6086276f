#pragma once
// The "add_bookmark" command: the page is filed under section 0, the file is
// saved, the browser's status line says "Added bookmark!" or, when the save
// failed, "Could not save bookmark!", and the connection is closed.
#include "platform/file_ops.h"
#include "protocol/connection.h"
#include "protocol/tag_codec.h"
#include "protocol/tag_result.h"
#include "store/bm_store.h"
#include "store/writer_lock.h"

// The dispatcher's branch for a tag whose cmd is "add_bookmark"; always
// TAG_CLOSE. Without a url attribute nothing is added or sent. `lock` is the
// writers' lock, taken before the refresh the store comes from.
TagResult handle_add_bookmark(BmStore& store, const WriterLock& lock, FileOps& fs, Connection& conn,
                              const TagAttrs& tag);
