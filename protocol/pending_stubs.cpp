/*
 * A weak definition, which gives way to an ordinary one at link time.
 */
#include "store/add_bookmark.h"

__attribute__((weak)) TagResult handle_add_bookmark(BmStore&, FileOps&, int, const char*, int) {
  return TAG_CLOSE;
}
