/*
 * Hands the one lock_, taken before the constructor's body runs, to the refresh and then to either
 * form of save.
 */
#include "store/write_transaction.h"

WriteTransaction::WriteTransaction(FileOps& fs, BmStore& store) : fs_(fs), store_(store), lock_(fs, store.bm_path) {
  bm_refresh(store_, lock_, fs_);
}

SaveResult WriteTransaction::commit() { return bm_save(store_, lock_, fs_); }

SaveResult WriteTransaction::commit(const FileSeen& only_over) { return bm_save(store_, lock_, only_over, fs_); }
