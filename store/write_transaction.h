#pragma once
// One change to the bookmarks file, from the state it starts from to its
// save. Made, it takes the writers' lock and refreshes the store under it;
// its commit saves the store under the same lock. The change then starts
// from what the last writer saved, and no other writer saves in between.
// Readers do not wait.
#include "platform/file_ops.h"
#include "store/bm_file.h"
#include "store/bm_store.h"
#include "store/file_identity.h"
#include "store/writer_lock.h"

class WriteTransaction {
 public:
  // Takes the lock for store.bm_path and refreshes `store` under it. A lock
  // that could not be taken does not stop the refresh; every commit then
  // fails with the lock's status.
  WriteTransaction(FileOps& fs, BmStore& store);
  WriteTransaction(const WriteTransaction&) = delete;
  WriteTransaction& operator=(const WriteTransaction&) = delete;

  BmStore& store() { return store_; }
  // For the steps between that need the lock themselves (a conversion).
  const WriterLock& lock() const { return lock_; }

  // bm_save of the store under the lock.
  SaveResult commit();
  // The same, only while the file is still `only_over`: SAVE_STALE when not.
  SaveResult commit(const FileSeen& only_over);

 private:
  FileOps& fs_;
  BmStore& store_;
  WriterLock lock_;
};
