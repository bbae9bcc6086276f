#include "tools/shelfctl/edit_session.h"

#include <cstring>

#include "platform/step_status.h"
#include "store/bm_file.h"
#include "store/writer_lock.h"
#include "tools/shelfctl/read_store.h"

namespace {
// A hand edit could keep changing the file; after this many rounds the
// change gives up rather than spin.
constexpr int kRounds = 5;
}  // namespace

int change_bookmarks(ShelfEnv& env, const StoreChange& change, CommandIo& io) {
  const std::string path = env.bm_path();
  const WriterLock lock(env.fs, path);
  if (!lock.held()) {
    report_step(lock.status());
    return command_failed(io, "cannot save " + path);
  }
  BmStore probe;
  probe.bm_path = path;
  // The server would convert an old HTML file at its next request; the
  // change starts from what that request would load.
  if (bm_convert_old(probe, lock, env.fs) != CONVERT_OK)
    return command_failed(io, "cannot convert the old bookmarks file next to " + path);
  for (int round = 0; round < kRounds; ++round) {
    FileSeen loaded;
    if (const StepStatus s = look_at(env.fs, path, loaded); !s.ok())
      return command_failed(io, "cannot read " + path + ": " + std::strerror(s.error));
    BmStore store;
    store.bm_path = path;
    if (loaded.exists) {
      if (bm_load(store, env.fs) != LOAD_OK) return command_failed(io, "cannot read " + path);
      if (!same_file(store.last_file, loaded.id)) continue;
      if (!holds_every_line(store, env.fs, io))
        return command_failed(io, "nothing changed: a save would lose those lines; mend them first (shelfctl edit)");
    }
    CommandIo said;
    const int status = change(store, said);
    io.err += said.err;
    if (status != kExitOk) return status;
    if (store.unsaved_changes() == 0) {
      io.out += said.out;
      return kExitOk;
    }
    switch (bm_save(store, lock, loaded, env.fs)) {
      case SAVE_OK:
        io.out += said.out;
        return kExitOk;
      case SAVE_FAILED:
        return command_failed(io, "cannot save " + path);
      case SAVE_STALE:
        break;
    }
  }
  return command_failed(io, path + " kept changing; nothing was changed");
}
