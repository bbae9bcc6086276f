#pragma once
// Steps shared by the loader, the saver and the first-use conversion: where
// the files live, whether their directory is the user's alone, and making a
// new file and a directory entry durable. Each step returns its status; the
// caller stops at the first failure and reports it once.
#include <string>

#include "platform/file_ops.h"
#include "platform/step_status.h"
#include "platform/unique_fd.h"
#include "store/bm_store.h"

class FileWriter;

// The directory holding `path` ("." when it names none).
std::string dir_of(const std::string& path);
// The old HTML bookmarks file next to the bookmarks file.
std::string old_bookmarks_path(const std::string& bm_path);
// The label of a failed open of a file to read or write: what the console
// has always shown, after the call that opened files once.
inline constexpr const char* kOpenStep = "[fopen]";
// Refused ("`step`: Permission denied", `step` naming the directory, such
// as "[.morvu]") unless `dir` can be written by this user alone: anyone
// else who can write there can plant links where the files are written. A
// missing directory passes, or with `create` is made (mode 0700; only the
// last one of the path) and then checked.
StepStatus check_own_dir(FileOps& fs, const std::string& dir, bool create, const char* step);
inline constexpr const char* kConfigDirStep = "[.morvu]";
inline constexpr mode_t kNewFileMode = 0600;
// Creates `path` as a new file, mode kNewFileMode, open for writing. Whatever an
// earlier run left under that name is removed, never opened or followed.
StepStatus create_new(FileOps& fs, const std::string& path, UniqueFd& fd);
// Opens a directory so that it can be synced after the names in it change.
StepStatus open_dir(FileOps& fs, const std::string& dir, UniqueFd& fd);
StepStatus sync_fd(FileOps& fs, const UniqueFd& fd);
// Writes what `out` holds and syncs the file, so that no name may point at
// it before its data is on disk.
StepStatus flush_and_sync(FileOps& fs, const UniqueFd& fd, FileWriter& out);
// Links cannot cross file systems, and some file systems forbid them: a
// failed link with this error calls for a copy.
bool link_impossible(int error);
// Appends the whole of the file `from` to `out`.
StepStatus append_file(FileOps& fs, const std::string& from, FileWriter& out);
// Copies `from` to the new file `to` (made as create_new does) with the
// given mode, synced; `out` is left open on it.
StepStatus copy_file(FileOps& fs, const std::string& from, const std::string& to, mode_t mode, UniqueFd& out);
