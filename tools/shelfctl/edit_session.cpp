#include "tools/shelfctl/edit_session.h"

#include "platform/step_status.h"
#include "store/write_transaction.h"
#include "tools/shelfctl/read_store.h"

namespace {
// A hand edit could keep changing the file; after this many rounds the
// change gives up rather than spin.
constexpr int kRounds = 5;

// The file the store was loaded from, for the save's precondition.
FileSeen file_loaded(const BmStore& store) {
  const timespec& t = store.last_mtime;
  return {t.tv_sec != 0 || t.tv_nsec != 0, store.last_file};
}
}  // namespace

int change_bookmarks(ShelfEnv& env, const StoreChange& change, CommandIo& io) {
  const std::string path = env.bm_path();
  BmStore store;
  store.bm_path = path;
  store.quiet_when_missing = true;
  // Made, it holds the writers' lock and has loaded the file, an old HTML
  // file converted first, as the server's next request would.
  WriteTransaction transaction(env.fs, store);
  if (!transaction.lock().held()) return command_failed(io, "cannot save " + path, transaction.lock().status());
  for (int round = 0; round < kRounds; ++round) {
    if (!store.load_failure.ok()) return command_failed(io, "cannot read " + path);
    if (!holds_every_line(store, env.fs, io))
      return command_failed(io, "nothing changed: a save would lose those lines; mend them first (shelfctl edit)");
    CommandIo said;
    const int status = change(store, said);
    io.err += said.err;
    if (status != kExitOk) return status;
    if (store.unsaved_changes() == 0) {
      io.out += said.out;
      return kExitOk;
    }
    switch (transaction.commit(file_loaded(store))) {
      case SAVE_OK:
        io.out += said.out;
        return kExitOk;
      case SAVE_FAILED:
        return command_failed(io, "cannot save " + path);
      case SAVE_STALE:
        // A hand edit, which takes no lock: the change starts again from it.
        store = BmStore();
        store.bm_path = path;
        store.quiet_when_missing = true;
        bm_load(store, env.fs);
        break;
    }
  }
  return command_failed(io, path + " kept changing; nothing was changed");
}
