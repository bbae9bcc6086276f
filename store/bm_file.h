#pragma once
// The bookmarks file: ":s%d: %s\n" section lines, then "s%d %s %s\n" URL
// lines grouped by section. Loads replace the store only when the whole file
// was read; saves go to a new temporary file that is synced and renamed into
// place, keeping the previous generation as the backup. Nothing is read or
// written in a configuration directory that someone else may write. Every
// failure is reported perror-style on stderr.
//
// Writers take turns through the WriterLock (store/writer_lock.h): a caller
// that may save takes it before the refresh or load its change starts from
// and hands it to the refresh, the conversion and the save; there is no save
// without it. The refresh and the conversion without a lock are a reader's:
// they take it for a conversion alone, and must not be called while this
// process holds the lock (flock locks are per open file, so a second one
// would wait for the first).
#include <string>
#include <string_view>

#include "platform/file_ops.h"
#include "store/bm_store.h"
#include "store/file_identity.h"
#include "store/writer_lock.h"

enum LoadResult { LOAD_OK = 0, LOAD_FAILED = 1 };
enum SaveResult { SAVE_OK = 0, SAVE_FAILED = 1, SAVE_STALE = 2 };
enum RefreshResult { REFRESH_KEPT = 0, REFRESH_RELOADED = 1 };
enum ConvertResult { CONVERT_OK = 0, CONVERT_FAILED = 1 };

// LOAD_FAILED when the file could not be read whole into the store (the
// store, last_mtime and last_file are left as they were). A UTF-8 byte-order
// mark at the start of the file is not part of the first line.
LoadResult bm_load(BmStore& store, FileOps& fs);
// SAVE_OK when the whole store is in the file; on SAVE_FAILED the file and
// its backup are as they were, except when only the final directory sync
// failed. A symbolic link at bm_path stays one: the file it names is
// replaced, and the backup is kept next to bm_path. The first save of a day
// also keeps the generation it replaces as that day's backup
// (store/daily_backups.h). A lock that is not held fails the save with the
// lock's status.
SaveResult bm_save(BmStore& store, const WriterLock& lock, FileOps& fs);
// The same, only while the file (links followed) is still `only_over`, the
// one the caller read: SAVE_STALE, with nothing reported or changed, when
// it is not, up to the moment the new generation would take its place.
SaveResult bm_save(BmStore& store, const WriterLock& lock, const FileSeen& only_over,
                   FileOps& fs);
// The same, keeping the file it replaces as the backup whatever its size,
// as a restore does: putting the backup back must undo it.
SaveResult bm_save_keeping_backup(BmStore& store, const WriterLock& lock, FileOps& fs);
// Reloads the store when the file has changed on disk (it is not the same
// file by same_file as the one last loaded or saved), the store holds no
// URLs or no sections, or the last load failed.
RefreshResult bm_refresh(BmStore& store, const WriterLock& lock, FileOps& fs);
RefreshResult bm_refresh(BmStore& store, FileOps& fs);
// Creates the bookmarks file, when it is missing, from the old HTML
// bookmarks file next to it; never replaces an existing file. CONVERT_FAILED
// when the old file exists but the conversion failed.
ConvertResult bm_convert_old(BmStore& store, const WriterLock& lock, FileOps& fs);
ConvertResult bm_convert_old(BmStore& store, FileOps& fs);

// How the file at `path` is now, links followed, for a later save's
// precondition. Fails only when its status cannot be read for another
// reason than that it is not there.
StepStatus look_at(FileOps& fs, const std::string& path, FileSeen& seen);


// What the conversion makes of one line of the old file (without its line
// feed) that holds "href" in any case: the URL line, line feed included.
std::string convert_old_line(std::string_view line);
