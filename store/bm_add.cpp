/*
 * Chains add and save: a refused add, say an overlong title, writes nothing.
 */
#include "store/bm_add.h"

SaveResult bm_add_bookmark(BmStore& store, const WriterLock& lock, FileOps& fs, std::string_view url,
                           std::string_view title) {
  if (!store.url_add(0, url, title)) return SAVE_FAILED;
  return bm_save(store, lock, fs);
}
